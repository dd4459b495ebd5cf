#include "edit/line_display.h"

#include <string_view>

#include "console/console.h"
#include "console/control_bytes.h"
#include "console/screen_primitives.h"
#include "dialog/field_input.h"
#include "edit/line_buffer.h"
#include "session.h"

namespace fich {
namespace {

constexpr uint8_t kParagraphMark = 17;
constexpr int kStatusRow = 22;
int CursorColumn(const Session& s) {
  // The descriptor stores the column in a char; the cast keeps a value above 127 from turning
  // negative.
  return static_cast<uint8_t>(s.edit.descriptor[kDescriptorColumn]);
}

int Height(const Session& s, int w) { return s.windows.windowHeight[w]; }

// The line `line` of the buffer; an empty line past its ends.
const EditorLine& LineAt(const Session& s, int line) {
  // Static, so that the reference handed out stays valid after the return.
  static constexpr EditorLine kNone{};
  if (line < 0 || line >= kEditorLines) return kNone;
  return s.edit.lineBuffer.lines[line];
}

// The text area's rows from `firstRow` to the last, as a rectangle.
ScreenRect RowsFrom(const Session& s, int w, int firstRow) {
  ScreenRect rect = s.windows.windowRect[w];
  rect.top = static_cast<uint8_t>(rect.top + firstRow);
  return rect;
}

// The attribute of window column `col` of line `line` in a highlighting
// mode: the block runs from the anchor to the cursor.
uint8_t HighlightOf(const Session& s, int line, char mode, char side, int col) {
  const uint8_t normal = s.normalAttr;
  const uint8_t high = s.highlightAttr;
  const int cursor = CursorColumn(s);
  if (side == 'B') return mode == 'R' ? high : normal;
  if (mode == 'N' && side == 'R') {
    // On the anchor line both ends bound the block: with anchor column 2 and cursor 5, columns 2
    // to 4 are highlighted, and with the two equal none is.
    if (line == s.edit.anchorLine) {
      return col >= s.edit.anchorColumn && col < cursor ? high : normal;
    }
    return col < cursor ? high : normal;
  }
  if (mode == 'R' && side == 'R') return col < s.edit.anchorColumn ? normal : high;
  return col < cursor ? high : normal;  // 'R', 'L'
}

// The line's text ends at its first NUL, 13 or 10.
bool EndsText(uint8_t ch) { return ch == 0 || ch == kLineParagraphEnd || ch == kLineWrappedEnd; }

// The text of `line` that is drawn: up to its first NUL, 13 or 10.
std::string_view DrawnText(const EditorLine& line) {
  int n = 0;
  while (n < kLineBytes && !EndsText(static_cast<uint8_t>(line.text[n]))) ++n;
  return std::string_view(line.text, n);
}

// Calls `draw(character, column)` for each character of `text` that is
// drawn (control bytes are not), with the column it starts on, while it
// ends within `width` columns; returns the columns drawn.
template <typename Draw>
int EachDrawnCharacter(const TextMeasure& measure, std::string_view text, int width, Draw draw) {
  int drawn = 0;
  for (int at = 0; at < static_cast<int>(text.size());) {
    if (static_cast<uint8_t>(text[at]) < ' ') {
      ++at;
      continue;
    }
    const int next = measure.Next(text, at);
    const int cells = measure.Columns(text, at, next);
    if (drawn + cells > width) break;
    draw(text.substr(at, next - at), drawn);
    drawn += cells;
    at = next;
  }
  return drawn;
}

// Draws `line` over the window's columns (0..77) from the cursor: its
// characters, its paragraph mark, then blanks, each column in the
// attribute its mode gives it (a wide character in that of its first).
void DrawHighlighted(Session& s, int w, int line, char mode, char side) {
  const EditorLine& text = LineAt(s, line);
  int row, col;
  GetCursor(s, &row, &col);
  const int width = s.windows.windowWidth[w];
  const TextMeasure measure{s.edit.encoding};
  int drawn = EachDrawnCharacter(measure, DrawnText(text), width, [&](std::string_view ch, int at) {
    SetCursor(s, row, col + at);
    WriteTextCharacter(s, measure, ch, HighlightOf(s, line, mode, side, at));
  });
  for (bool markDue = HasParagraphMark(text); drawn < width; ++drawn) {
    SetCursor(s, row, col + drawn);
    WriteCells(s, 1, markDue ? kParagraphMark : ' ', HighlightOf(s, line, mode, side, drawn));
    markDue = false;
  }
  SetCursor(s, row, col + width);
}

// Redraws the line the move left in its block highlighting, if it is
// still in view.
void RedrawLeftLine(Session& s, int w, int line, char side) {
  const EditorWindowState& win = s.edit.windows[w];
  // topLine must already be that of the scrolled window: the row is wherever the left line stands
  // now.
  int row = line - win.topLine;
  if (row < 0 || row >= Height(s, w)) return;
  SetWindowCursor(s, w, row, 0);
  if (side == 'N') {
    DrawLine(s, w, line, 'N', 'B');
  } else {
    DrawLine(s, w, line, 'R', line == s.edit.anchorLine ? 'R' : 'B');
  }
}

// Draws the line the move reached on `row`: plainly, or ('H') as the new
// end of the block.
void DrawReachedLine(Session& s, int w, int row, int line, char mode, char highlightMode,
                     char side) {
  SetWindowCursor(s, w, row, 0);
  if (mode == 'H') {
    DrawLine(s, w, line, highlightMode, side);
  } else {
    // In mode 'E' this runs only after a scroll, which has blanked the row, so nothing old remains
    // behind the text.
    DrawLine(s, w, line, 'S', ' ');
  }
}

void MoveUp(Session& s, int w, char mode) {
  EditorWindowState& win = s.edit.windows[w];
  const int left = win.currentLine;
  if (win.currentRow > 0) {
    --win.currentRow;
    --win.currentLine;
    if (mode == 'H') {
      RedrawLeftLine(s, w, left, 'N');
      DrawReachedLine(s, w, win.currentRow, win.currentLine, mode, 'N', 'R');
    }
  } else if (win.currentLine > 0) {
    ScrollDown(s, s.windows.windowRect[w], 1, s.normalAttr);
    --win.topLine;
    --win.bottomLine;
    --win.currentLine;
    if (mode == 'H') RedrawLeftLine(s, w, left, 'N');
    DrawReachedLine(s, w, 0, win.currentLine, mode, 'N', 'R');
  } else {
    return;
  }
  SetWindowCursor(s, w, win.currentRow, CursorColumn(s));
}

void MoveDown(Session& s, int w, char mode) {
  EditorWindowState& win = s.edit.windows[w];
  const int left = win.currentLine;
  const int last = Height(s, w) - 1;
  if (win.currentRow < last) {
    ++win.currentRow;
    ++win.currentLine;
    if (mode == 'H') {
      RedrawLeftLine(s, w, left, 'R');
      DrawReachedLine(s, w, win.currentRow, win.currentLine, mode, 'R', 'L');
    }
  } else if (win.currentLine < kEditorLines - 1) {
    ScrollUp(s, s.windows.windowRect[w], 1, s.normalAttr);
    ++win.topLine;
    ++win.bottomLine;
    ++win.currentLine;
    if (mode == 'H') RedrawLeftLine(s, w, left, 'R');
    DrawReachedLine(s, w, last, win.currentLine, mode, 'R', 'L');
  } else {
    return;
  }
  SetWindowCursor(s, w, win.currentRow, CursorColumn(s));
}

}  // namespace

int WriteTextCharacter(Session& s, const TextMeasure& measure, std::string_view character,
                       uint8_t attr) {
  if (!measure.Utf8()) {
    WriteCells(s, 1, static_cast<uint8_t>(character[0]), attr);
    return 1;
  }
  const int cells = WriteCharacter(s, character, attr);
  if (cells > 0) return cells;
  // A byte that is not UTF-8: the replacement character.
  return WriteCharacter(s, "\xEF\xBF\xBD", attr);
}

bool SplitLine(Session& s, int slot, int w) {
  EditorWindowState& win = s.edit.windows[w];
  const int col = CursorColumn(s);
  const EditorLine& line = s.edit.lineBuffer.lines[win.currentLine];
  const int at = ByteAtColumn(TextMeasure{s.edit.encoding}, LineText(line), col);
  if (!SplitLineText(s.edit.lineBuffer, win.currentLine, at)) {
    PutChar(s, kBell);
    return false;
  }
  // The text that moved goes from the row, up to the paragraph mark after
  // a full line (column M + 1).
  SetWindowCursor(s, w, win.currentRow, col);
  const int rest = s.storage.slots[slot].workMargin + 1 - col;
  ClearLine(s, w, rest < 1 ? 1 : rest);
  if (win.currentRow < Height(s, w) - 1) {
    ScrollDown(s, RowsFrom(s, w, win.currentRow + 1), 1, s.normalAttr);
    SetWindowCursor(s, w, win.currentRow + 1, 0);
    DrawLine(s, w, win.currentLine + 1, 'S', ' ');
    SetWindowCursor(s, w, win.currentRow + 1, 0);
  }
  return true;
}

void DeleteLine(Session& s, int w) {
  DeleteLineText(s.edit.lineBuffer, s.edit.windows[w].currentLine);
}

void CountCharacters(Session& s, int slot) {
  const FileSlot& file = s.storage.slots[slot];
  // Differing margins mean the record carries a prefix, whose characters are counted too.
  s.fieldInput.charCount =
      CountTextCharacters(s.edit.lineBuffer, file.workMargin != file.rightMargin);
  ShowCharCount(s, slot, 0);
}

void MoveLine(Session& s, int w, char direction, char mode) {
  if (direction == 'H') {
    MoveUp(s, w, mode);
  } else if (direction == 'P') {
    MoveDown(s, w, mode);
  }
}

void DrawLine(Session& s, int w, int line, char mode, char side) {
  if (mode != 'S') {
    DrawHighlighted(s, w, line, mode, side);
    return;
  }
  const EditorLine& text = LineAt(s, line);
  int row, col;
  GetCursor(s, &row, &col);
  const int width = s.windows.windowWidth[w];
  const TextMeasure measure{s.edit.encoding};
  const int drawn =
      EachDrawnCharacter(measure, DrawnText(text), width, [&](std::string_view ch, int at) {
        SetCursor(s, row, col + at);
        WriteTextCharacter(s, measure, ch, s.normalAttr);
      });
  SetCursor(s, row, col + drawn);
  if (HasParagraphMark(text)) PutChar(s, kParagraphMark);
}

void DrawLines(Session& s, int w, int firstLine, int firstRow) {
  EditorWindowState& win = s.edit.windows[w];
  const int height = Height(s, w);
  int row, col;
  GetCursor(s, &row, &col);
  for (int r = firstRow; r < height; ++r) {
    SetWindowCursor(s, w, r, 0);
    ClearLine(s, w, 0);
    DrawLine(s, w, firstLine + (r - firstRow), 'S', ' ');
  }
  // With 17 rows, firstLine 55 and firstRow 3, bottomLine is 68 and topLine 52. Lines outside the
  // buffer are drawn empty.
  win.bottomLine = firstLine + (height - 1 - firstRow);
  win.topLine = win.bottomLine - height + 1;
  SetCursor(s, row, col);
}

void RedrawWindow(Session& s, int w) {
  // The position is saved inside DrawLines, so ClearWindow must not move the cursor.
  ClearWindow(s, w);
  DrawLines(s, w, s.edit.windows[w].topLine, 0);
}

void ShowStatusLabels(Session& s) {
  int row, col;
  GetCursor(s, &row, &col);
  SetCursor(s, kStatusRow, 0);
  ClearLine(s, 0, 0);
  // The insert indicator went with the row.
  s.fieldInput.lastInsertShown = 'O';
  SetCursor(s, kStatusRow, 33);
  PrintText(s, "Character count:");
  SetCursor(s, kStatusRow, 62);
  PrintText(s, "Line     Col");
  SetCursor(s, row, col);
}

void ShowLineNumber(Session& s, int w) {
  int row, col;
  GetCursor(s, &row, &col);
  SetCursor(s, kStatusRow, 67);
  // Two columns wide, so going from 10 to 9 overwrites both digits.
  PrintText(s, "%2d", s.edit.windows[w].currentLine + 1);
  SetCursor(s, row, col);
}

}  // namespace fich
