#include "edit/block_command.h"

#include <string_view>

#include "console/console.h"
#include "console/control_bytes.h"
#include "console/menu_engine.h"
#include "console/screen_primitives.h"
#include "dialog/field_input.h"
#include "edit/block_text.h"
#include "edit/line_buffer.h"
#include "edit/line_display.h"
#include "session.h"

namespace fich {
namespace {

constexpr int kStatusRow = 22;
constexpr int kPromptRow = 23;
constexpr char kDefinePrompt[] = "Define block.  Then press <Enter>, (C)opy, (M)ove or (E)rase";
constexpr char kPlacePrompt[] = "Position cursor for text insertion and press <Enter>";
constexpr uint8_t kParagraphMark = 17;

// The editor's cursor column, kept in the editor line descriptor.
int CursorColumn(const Session& s) {
  return static_cast<unsigned char>(s.edit.descriptor[kDescriptorColumn]);
}

void SetCursorColumn(Session& s, int column) {
  s.edit.descriptor[kDescriptorColumn] = static_cast<char>(column);
}

// The text of the current line of window `w`.
std::string_view CurrentText(const Session& s, int w) {
  return LineText(s.edit.lineBuffer.lines[s.edit.windows[w].currentLine]);
}

// The column of the character before column `col` of the current line
// (col - 1 past its text).
int ColumnBefore(const Session& s, int w, int col) {
  const TextMeasure measure{s.edit.encoding};
  const std::string_view text = CurrentText(s, w);
  if (col > TextColumns(measure, text)) return col - 1;
  return ColumnAtByte(measure, text, ByteAtColumn(measure, text, col - 1));
}

// The column after the character on column `col` of the current line
// (col + 1 past its text).
int ColumnAfter(const Session& s, int w, int col) {
  const TextMeasure measure{s.edit.encoding};
  const std::string_view text = CurrentText(s, w);
  const int at = ByteAtColumn(measure, text, col);
  if (at >= static_cast<int>(text.size())) return col + 1;
  return ColumnAtByte(measure, text, measure.Next(text, at));
}

// Puts the screen cursor on the editing position of window `w`.
void PlaceCursor(Session& s, int w) {
  SetWindowCursor(s, w, s.edit.windows[w].currentRow, CursorColumn(s));
}

// The line and column numbers on the status row; the cursor stays.
void ShowPosition(Session& s, int w) {
  ShowLineNumber(s, w);
  int row, col;
  GetCursor(s, &row, &col);
  SetCursor(s, kStatusRow, 76);
  PrintText(s, "%2d", CursorColumn(s) + 1);
  SetCursor(s, row, col);
}

// Row 23 in the highlight with `text` over it; the cursor stays.
void ShowPrompt(Session& s, const char* text) {
  int row, col;
  GetCursor(s, &row, &col);
  SetCursor(s, kPromptRow, 0);
  WriteCells(s, kScreenCols, ' ', s.highlightAttr);
  PrintText(s, "%s", text);
  SetCursor(s, row, col);
}

// Whether Down may go on from the current line: the next line holds text
// or has a line end.
bool CanGoDown(const Session& s, int w) {
  const int line = s.edit.windows[w].currentLine;
  if (line >= kEditorLines - 1) return false;
  const EditorLine& next = s.edit.lineBuffer.lines[line + 1];
  return HoldsText(next) || next.lineEnd != 0;
}

// The end of every block command: the status row drawn again with the
// count, row 23 blank, the cursor where the command left it.
void Finish(Session& s, int slot) {
  int row, col;
  GetCursor(s, &row, &col);
  ShowStatusLabels(s);
  CountCharacters(s, slot);
  SetCursor(s, kPromptRow, 0);
  ClearLine(s, 0, 0);
  SetCursor(s, row, col);
}

// Inserts the block buffer at the editing position and shows the end of
// the inserted text; the bell and nothing changed when it does not fit.
bool InsertAtCursor(Session& s, int slot, int w) {
  EditorWindowState& win = s.edit.windows[w];
  const InsertedEnd end =
      InsertBlock(s.edit.lineBuffer, s.edit.blockBuffer, s.storage.slots[slot].workMargin,
                  win.currentLine, CursorColumn(s), TextMeasure{s.edit.encoding});
  if (!end.inserted) {
    PutChar(s, kBell);
    return false;
  }
  const int height = s.windows.windowHeight[w];
  if (end.line > win.bottomLine) {
    win.topLine = end.line - height + 1;
    win.currentRow = height - 1;
  } else if (end.line < win.topLine) {
    win.topLine = end.line;
    win.currentRow = 0;
  } else {
    win.currentRow = end.line - win.topLine;
  }
  ClearWindow(s, w);
  DrawLines(s, w, win.topLine, 0);
  win.currentLine = end.line;
  SetCursorColumn(s, end.column);
  PlaceCursor(s, w);
  return true;
}

// Hands an arrow key to the run's handler of it; any other extended key
// changes nothing.
template <typename Run>
KeyOutcome HandleArrow(Run& run, ScanCode scan) {
  switch (scan) {
    case kScanUp:
      return run.Up();
    case kScanDown:
      return run.Down();
    case kScanLeft:
      return run.Left();
    case kScanRight:
      return run.Right();
    default:
      return KeyOutcome::GoOn();
  }
}

// Marking a block from the anchor (the edit state's anchorLine and
// anchorColumn) to the cursor with the cursor keys, the block shown
// highlighted; one handler per key.
class BlockMarking {
 public:
  template <typename Run>
  friend KeyOutcome HandleArrow(Run& run, ScanCode scan);

  BlockMarking(Session& s, int slot, int w) : s_(s), slot_(slot), w_(w) {}

  // Reads keys until the block's command: 'C', 'M' or 'E', or 27 when
  // marking was cancelled.
  int Run() {
    for (;;) {
      ShowPosition(s_, w_);
      const KeyPress key = ReadKeyPress(s_).Folded();
      const KeyOutcome command =
          key.IsExtended() ? HandleArrow(*this, key.scan()) : HandleCharacter(key.character());
      if (command.ends()) return command.code();
    }
  }

 private:
  KeyOutcome HandleCharacter(char32_t ch) {
    switch (ch) {
      case 'C':
      case 'M':
      case 'E':
        return KeyOutcome::End(static_cast<int>(ch));
      case kKeyEnter:
        return KeyOutcome::End(Menu());
      case kKeyEsc:
        return KeyOutcome::End(kKeyEsc);
      default:
        return KeyOutcome::GoOn();
    }
  }

  // The Copy/Move/Erase menu on rows 22 and 23; Esc there cancels.
  int Menu() {
    int row, col;
    GetCursor(s_, &row, &col);
    ClearBottomRows(s_);
    int answer;
    do {
      answer = SelectMenu(s_, s_.menus.block.line, 0, kStatusRow, 0, s_.menus.block.help);
    } while (answer != 'C' && answer != 'M' && answer != 'E' && answer != kKeyEsc);
    SetCursor(s_, row, col);
    return answer;
  }

  // Up within the block; on the anchor line the anchor goes up with the
  // cursor and the block is empty again.
  KeyOutcome Up() {
    EditorWindowState& win = s_.edit.windows[w_];
    if (win.currentLine > s_.edit.anchorLine) {
      MoveLine(s_, w_, 'H', 'H');
      // The block cannot start after its end: back on the anchor line the
      // cursor stands at the anchor at the least.
      if (win.currentLine == s_.edit.anchorLine && Column() < s_.edit.anchorColumn) {
        SetCursorColumn(s_, s_.edit.anchorColumn);
        PlaceCursor(s_, w_);
      }
    } else if (win.currentLine > 0) {
      SetWindowCursor(s_, w_, win.currentRow, 0);
      DrawLine(s_, w_, win.currentLine, 'N', 'B');
      PlaceCursor(s_, w_);
      MoveLine(s_, w_, 'H', 'E');
      s_.edit.anchorLine = win.currentLine;
      s_.edit.anchorColumn = Column();
    }
    return KeyOutcome::GoOn();
  }

  KeyOutcome Down() {
    if (CanGoDown(s_, w_)) MoveLine(s_, w_, 'P', 'H');
    return KeyOutcome::GoOn();
  }

  // Left gives back the character before the cursor; at the anchor the
  // anchor goes left with the cursor.
  KeyOutcome Left() {
    const int col = Column();
    if (col == 0) return KeyOutcome::GoOn();
    const bool onAnchorLine = s_.edit.windows[w_].currentLine == s_.edit.anchorLine;
    if (onAnchorLine && col <= s_.edit.anchorColumn) {
      s_.edit.anchorColumn = ColumnBefore(s_, w_, s_.edit.anchorColumn);
      SetCursorColumn(s_, ColumnBefore(s_, w_, col));
      PlaceCursor(s_, w_);
      return KeyOutcome::GoOn();
    }
    SetCursorColumn(s_, ColumnBefore(s_, w_, col));
    PlaceCursor(s_, w_);
    DrawCell(s_.normalAttr);
    return KeyOutcome::GoOn();
  }

  // Right takes the character under the cursor into the block.
  KeyOutcome Right() {
    DrawCell(s_.highlightAttr);
    const int col = Column();
    if (col < s_.storage.slots[slot_].workMargin) {
      SetCursorColumn(s_, ColumnAfter(s_, w_, col));
      PlaceCursor(s_, w_);
    }
    return KeyOutcome::GoOn();
  }

  int Column() const { return CursorColumn(s_); }

  // Draws the cell under the cursor in `attr`: the line's character there,
  // the paragraph mark right after the text of a line that has one, else a
  // blank. The cursor stays.
  void DrawCell(uint8_t attr) {
    const EditorLine& line = s_.edit.lineBuffer.lines[s_.edit.windows[w_].currentLine];
    const TextMeasure measure{s_.edit.encoding};
    const std::string_view text = LineText(line);
    const int col = Column();
    const int length = TextColumns(measure, text);
    if (col < length) {
      const int at = ByteAtColumn(measure, text, col);
      WriteTextCharacter(s_, measure, text.substr(at, measure.Next(text, at) - at), attr);
      return;
    }
    WriteCells(s_, 1, col == length && HasParagraphMark(line) ? kParagraphMark : ' ', attr);
  }

  Session& s_;
  int slot_;
  int w_;
};

// Choosing the place of insertion with the cursor keys; Enter inserts the
// block buffer there. One handler per key.
class PlaceChoice {
 public:
  template <typename Run>
  friend KeyOutcome HandleArrow(Run& run, ScanCode scan);

  PlaceChoice(Session& s, int slot, int w) : s_(s), slot_(slot), w_(w) {}

  // Reads keys until the block was inserted (true) or Esc (false).
  bool Run() {
    for (;;) {
      ShowCharCount(s_, slot_, 0);
      ShowPosition(s_, w_);
      const KeyPress key = ReadKeyPress(s_);
      const KeyOutcome done =
          key.IsExtended() ? HandleArrow(*this, key.scan()) : HandleCharacter(key.character());
      if (done.ends()) return done.code() == kInserted;
    }
  }

 private:
  // The codes the choice ends with.
  static constexpr int kInserted = 1;
  static constexpr int kCancelled = 0;

  KeyOutcome HandleCharacter(char32_t ch) {
    switch (ch) {
      case kKeyEnter:
        return Enter();
      case kKeyEsc:
        return KeyOutcome::End(kCancelled);
      default:
        return KeyOutcome::GoOn();
    }
  }

  // Inserts here; a refused insertion leaves the choice open.
  KeyOutcome Enter() {
    return InsertAtCursor(s_, slot_, w_) ? KeyOutcome::End(kInserted) : KeyOutcome::GoOn();
  }

  KeyOutcome Up() {
    if (s_.edit.windows[w_].currentLine > 0) MoveLine(s_, w_, 'H', 'E');
    return KeyOutcome::GoOn();
  }

  KeyOutcome Down() {
    if (CanGoDown(s_, w_)) MoveLine(s_, w_, 'P', 'E');
    return KeyOutcome::GoOn();
  }

  KeyOutcome Left() {
    const int col = CursorColumn(s_);
    if (col > 0) {
      SetCursorColumn(s_, ColumnBefore(s_, w_, col));
      PlaceCursor(s_, w_);
    }
    return KeyOutcome::GoOn();
  }

  KeyOutcome Right() {
    const int col = CursorColumn(s_);
    if (col < s_.storage.slots[slot_].workMargin) {
      SetCursorColumn(s_, ColumnAfter(s_, w_, col));
      PlaceCursor(s_, w_);
    }
    return KeyOutcome::GoOn();
  }

  Session& s_;
  int slot_;
  int w_;
};

// Takes the block out of the text and shows the lines from the anchor,
// the cursor on it.
void TakeOut(Session& s, int slot, int w, const BlockSpan& span) {
  EditorWindowState& win = s.edit.windows[w];
  TakeOutBlock(s.edit.lineBuffer, span, s.storage.slots[slot].workMargin,
               TextMeasure{s.edit.encoding});
  ClearWindow(s, w);
  if (span.anchorLine < win.topLine) {
    DrawLines(s, w, span.anchorLine, 0);
    win.currentRow = 0;
  } else {
    DrawLines(s, w, win.topLine, 0);
    win.currentRow = span.anchorLine - win.topLine;
  }
  win.currentLine = span.anchorLine;
  SetCursorColumn(s, span.anchorColumn);
  PlaceCursor(s, w);
  CountCharacters(s, slot);
}

// Define: marks the block, then copies, moves or erases it; a copied or
// moved block goes where the user places it.
void DefineBlock(Session& s, int slot, int w) {
  EditorWindowState& win = s.edit.windows[w];
  s.edit.anchorLine = win.currentLine;
  s.edit.anchorColumn = CursorColumn(s);
  ClearBottomRows(s);
  ShowStatusLabels(s);
  ShowCharCount(s, slot, 0);
  ShowPrompt(s, kDefinePrompt);
  const int command = BlockMarking(s, slot, w).Run();
  if (command == kKeyEsc) {
    RedrawWindow(s, w);
    return;
  }
  ClearBottomRows(s);
  const BlockSpan span{s.edit.anchorLine, s.edit.anchorColumn, win.currentLine, CursorColumn(s)};
  if (command != 'E')
    CopyBlock(s.edit.lineBuffer, span, s.edit.blockBuffer, TextMeasure{s.edit.encoding});
  if (command == 'C') {
    RedrawWindow(s, w);
  } else {
    TakeOut(s, slot, w, span);
  }
  if (command == 'E') return;
  ShowPrompt(s, kPlacePrompt);
  ShowStatusLabels(s);
  // A moved block is in no line while its place is chosen.
  s.edit.blockInTransit = command == 'M';
  const bool placed = PlaceChoice(s, slot, w).Run();
  s.edit.blockInTransit = false;
  if (!placed) RedrawWindow(s, w);
}

}  // namespace

void BlockCommand(Session& s, int slot, int w, BlockMode mode) {
  if (mode == BlockMode::kDefine) {
    DefineBlock(s, slot, w);
  } else {
    InsertAtCursor(s, slot, w);
  }
  Finish(s, slot);
}

}  // namespace fich
