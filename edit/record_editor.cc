#include "edit/record_editor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/control_bytes.h"
#include "console/keys.h"
#include "console/menu_engine.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/field_input.h"
#include "edit/block_command.h"
#include "edit/line_buffer.h"
#include "edit/line_display.h"
#include "edit/line_input.h"
#include "search/search.h"
#include "session.h"

namespace fich {
namespace {

constexpr int kStatusRow = 22;

constexpr char kTooLongToEdit[] = "Record is too long to edit!  ";
constexpr char kLongerThanRecords[] =
    "Record is longer than the file's records! Shorten it or Abort  ";
constexpr char kMarginPrompt[] = "Right Margin for this record: (2 - 77)  ";
constexpr char kSearchReminder[] = "Remember, you are editing a record";
// The plain default field descriptor.
constexpr char kPlainDescriptor[] = "S                     ";

// Whether `chars` fit on one line at margin `m`: m columns of them, or
// m + 1 whose last is the blank in column m; and the line's bytes.
bool FitsLine(std::string_view chars, int m, const TextMeasure& measure) {
  if (static_cast<int>(chars.size()) > kLineBytes) return false;
  const int columns = TextColumns(measure, chars);
  return columns <= m || (columns == m + 1 && chars.back() == ' ');
}

// Where characters too many for one line at margin `m` are broken: after
// their last blank within columns 0..m, or at the margin when there is none
// (a word longer than the margin; a wide character that would pass it goes
// on to the next line), within the line's bytes.
int BreakColumn(std::string_view chars, int m, const TextMeasure& measure) {
  const int blank = LastBlankUpTo(measure, chars, m);
  int cut = blank >= 0 ? blank + 1 : FittingBytes(measure, chars, m);
  if (cut == 0) cut = measure.Next(chars, 0);
  if (cut > kLineBytes) cut = FittingBytes(measure, chars.substr(0, kLineBytes), m);
  return cut;
}

// Gives `line` the characters `chars`, every byte after them cleared.
void SetText(EditorLine& line, std::string_view chars) {
  std::memset(line.text, 0, sizeof line.text);
  std::memcpy(line.text, chars.data(), chars.size());
  line.length = static_cast<uint16_t>(chars.size());
}

// Puts the characters of `carry` at the start of the line below line `k`,
// before its text, as typing there would: a line of its own after the
// paragraph's end (or at once when `fresh`), else the paragraph's next
// line, whose last words wrap on to the line after when it runs past the
// margin, and so on to the paragraph's end. False when that needs a 61st
// line; the buffer is then half changed and must be dropped.
bool PushBelow(LineBuffer& b, int m, int k, std::string carry, bool fresh,
               const TextMeasure& measure) {
  for (;;) {
    if (k >= kEditorLines - 1) return false;
    EditorLine& above = b.lines[k];
    const bool continues = !fresh && !HasParagraphMark(above) && IsOccupied(b.lines[k + 1]);
    if (!continues && !SplitLineText(b, k, LineLength(above))) return false;
    above.lineEnd = kLineWrappedEnd;
    fresh = false;
    EditorLine& line = b.lines[++k];
    const std::string work = carry + std::string(LineText(line));
    if (FitsLine(work, m, measure)) {
      SetText(line, work);
      return true;
    }
    const int cut = BreakColumn(work, m, measure);
    SetText(line, std::string_view(work).substr(0, cut));
    carry = work.substr(cut);
  }
}

// The word wrap of a character `ch` that did not fit on line `line` (the
// cursor on column `col`, at the margin `m` or after the blank there, or
// before a wide character that would pass it): in insert the character
// goes in at the cursor and the line is broken into a new line of its
// own; in overtype it goes after the line's text and the moved word and
// the character go in before the next line's text of the paragraph; a
// blank typed on column `m` ends the line there. Returns the cursor column
// on the line below, just after the character, or -1 when the wrap needs a
// 61st line; the buffer is then half changed and must be dropped.
int WrapTyped(LineBuffer& b, int m, int line, int col, std::string_view ch, bool insert,
              const TextMeasure& measure) {
  if (line >= kEditorLines - 1) return -1;
  EditorLine& cur = b.lines[line];
  const std::string_view text = LineText(cur);
  int len = TextColumns(measure, text);
  int lenBytes = static_cast<int>(text.size());
  // A blank typed on column m takes the place of the blank a wrap left
  // there: the line ends after it and nothing is carried down.
  const int atM = ByteAtColumn(measure, text, m);
  if (ch == " " && col >= m && len > m && atM < lenBytes && text[atM] == ' ') {
    len = m;
    lenBytes = atM;
  }
  const int at = insert && col < len ? ByteAtColumn(measure, text, col) : lenBytes;
  std::string work(text.substr(0, at));
  work += ch;
  const int typedEnd = static_cast<int>(work.size());
  work += text.substr(at, lenBytes - at);
  const int cut =
      FitsLine(work, m, measure) ? static_cast<int>(work.size()) : BreakColumn(work, m, measure);
  const std::string carry = work.substr(cut);
  SetText(cur, std::string_view(work).substr(0, cut));
  if (!PushBelow(b, m, line, carry, insert, measure)) return -1;
  // What was carried before the cursor is the word the character belongs
  // to, which the first line below always keeps whole.
  return typedEnd > cut ? TextColumns(measure, std::string_view(work).substr(cut, typedEnd - cut))
                        : 0;
}

// Packs the lines at margin `m` without a prefix and tells whether they
// need at most 60 lines when laid out at that margin.
bool FitsAtMargin(const LineBuffer& lines, int m, const TextMeasure& measure) {
  std::vector<char> packed(kPackedTextSize);
  const int n = PackRecord(lines, m, m, packed.data());
  return LinesNeeded(packed.data(), n, m, measure) <= kEditorLines;
}

// The Format answer as one number: digits with blanks at most around them.
bool ReadMargin(const char* answer, int* margin) {
  int64_t number = 0;
  if (!ReadFieldNumber(answer, &number)) return false;
  // The three-character field holds at most 999.
  *margin = static_cast<int>(number);
  return true;
}

// One run of the record editor: the line buffer of the session, the slot's
// margin and the window's editing position; one handler per ending code of
// an editor line and per item of the editor menu.
class EditorRun {
 public:
  EditorRun(Session& s, int slot, int w, char* text)
      : s_(s),
        slot_(slot),
        w_(w),
        text_(text),
        f_(s.storage.slots[slot]),
        lines_(s.edit.lineBuffer),

        win_(s.edit.windows[w]),
        desc_(s.edit.descriptor) {}

  int Run() {
    measure_ = TextMeasure{f_.encoding};
    s_.edit.encoding = f_.encoding;
    if (LinesNeeded(text_, f_.recordLength, f_.rightMargin, measure_) > kEditorLines) {
      ShowStatusMessage(s_, kTooLongToEdit);
      return kEditTooLong;
    }
    Start();
    // The record is open until the editor returns, however it returns.
    struct Open {
      EditState& edit;
      ~Open() {
        edit.editedSlot = -1;
        edit.lastLineCopy = nullptr;
        edit.blockInTransit = false;
      }
    } open{s_.edit};
    for (;;) {
      const KeyOutcome result = Step();
      if (result.ends()) return result.code();
    }
  }

 private:
  int Margin() const { return f_.workMargin; }
  int Column() const { return static_cast<unsigned char>(desc_[kDescriptorColumn]); }
  void SetColumn(int column) { desc_[kDescriptorColumn] = static_cast<char>(column); }
  char State() const { return desc_[kDescriptorInsertState]; }
  EditorLine& Current() { return lines_.lines[win_.currentLine]; }
  int LastRow() const { return s_.windows.windowHeight[w_] - 1; }
  void PlaceCursor() { SetWindowCursor(s_, w_, win_.currentRow, Column()); }
  void DrawFrame() { DrawWindowFrame(s_, Margin() + 2, w_); }

  // The record's lines in the window, the first line's start under the
  // cursor.
  void Start() {
    std::memcpy(desc_, kEditorDescriptor, sizeof kEditorDescriptor);
    desc_[kDescriptorSlot] = static_cast<char>(slot_);
    desc_[kDescriptorColumn] = 0;
    desc_[kDescriptorInsertState] = 'O';
    f_.workMargin = f_.rightMargin;
    win_.topLine = 0;
    ShowStatusRow();
    DrawFrame();
    const int m = UnpackRecord(text_, f_.recordLength, f_.rightMargin, lines_, measure_);
    if (m != f_.workMargin) {
      f_.workMargin = static_cast<int16_t>(m);
      DrawFrame();
    }
    win_.currentLine = win_.currentRow = 0;
    ReflowFrom(lines_, Margin(), 0, kReflowToEnd, measure_);
    // The record as it opened: what leaving and a rescue compare with.
    s_.edit.editedSlot = slot_;
    s_.edit.editedWindow = w_;
    s_.edit.openedLines = lines_;
    s_.edit.openedMargin = Margin();
    // Counted as filled: the reflow may have joined lines.
    CountCharacters(s_, slot_);
    DrawLines(s_, w_, 0, 0);
  }

  // Edits the current line until a key ends it, then acts on the code.
  KeyOutcome Step() {
    PlaceCursor();
    ShowLineNumber(s_, w_);
    const int code = EditCurrentLine();
    col_ = Current().cursorColumn;
    len_ = LineColumns(Current(), measure_);
    if (code == kEndCtrlPgUp || code == kScanCtrlPgDn) {
      const KeyOutcome result = Leave(code == kEndCtrlPgUp ? kEditPrevious : kEditNext);
      if (result.ends()) return result;
    }
    if (State() == 'E') {
      // A key ended insert or deleted text: the paragraph is filled again.
      ReflowFrom(lines_, Margin(), win_.currentLine, 0, measure_);
      DrawLines(s_, w_, win_.currentLine, win_.currentRow);
      PlaceCursor();
      desc_[kDescriptorInsertState] = 'O';
    }
    switch (code) {
      case kKeyEnter:
        return State() == 'I' ? SplitAtCursor() : EndLine();
      case kEndLineFull:
        return State() == 'I' ? BreakFullLine() : PageUp();
      case kEndPastLast:
        return WrapWord(State() == 'I');
      case kKeyEsc:
        return EditorMenu();
      case kEndJoin:
        return Join();
      case kScanDown:
        return Down();
      case kScanUp:
        return Up();
      case kScanPgDn:
        return PageDown();
      default:
        return KeyOutcome::GoOn();
    }
  }

  // Line input on the current line. Line 60 is edited in a copy followed
  // by an empty line, which its pull-up test reads as the next line.
  int EditCurrentLine() {
    before_ = Current();
    if (win_.currentLine < kEditorLines - 1) {
      return EditLineInput(s_, Margin(), &Current());
    }
    EditorLine last[2] = {Current(), EditorLine{}};
    s_.edit.lastLineCopy = &last[0];
    const int code = EditLineInput(s_, Margin(), &last[0]);
    s_.edit.lastLineCopy = nullptr;
    Current() = last[0];
    return code;
  }

  // Enter in overtype: in the middle of a line only Down (to column 0); at
  // the end of the line the paragraph mark and column 0 of the next line.
  // On line 60 there is no next line: refused.
  KeyOutcome EndLine() {
    if (col_ < len_) {
      SetColumn(0);
      return Down();
    }
    if (win_.currentLine == kEditorLines - 1) {
      Current().lineEnd = before_.lineEnd;
      return Refuse();
    }
    Current().lineEnd = kLineParagraphEnd;
    // Line input draws the mark only when the key came in overtype proper.
    RedrawCurrentLine();
    SetColumn(0);
    MoveLine(s_, w_, 'P', 'E');
    CountCharacters(s_, slot_);
    return KeyOutcome::GoOn();
  }

  // Enter in insert: the text from the cursor goes to a new line below,
  // which is filled again with the rest of its paragraph; refused when the
  // buffer is full.
  KeyOutcome SplitAtCursor() {
    if (!SplitLine(s_, slot_, w_)) {
      // Line input drew the mark over the text at the cursor.
      RedrawCurrentLine();
      return KeyOutcome::GoOn();
    }
    Current().lineEnd = kLineParagraphEnd;
    RedrawCurrentLine();
    SetColumn(0);
    const int below = win_.currentLine + 1;
    if (win_.currentRow < LastRow()) {
      ++win_.currentRow;
      ++win_.currentLine;
      if (!HasParagraphMark(Current())) {
        ReflowFrom(lines_, Margin(), below, 0, measure_);
        DrawLines(s_, w_, win_.currentLine, win_.currentRow);
      }
    } else {
      if (!HasParagraphMark(lines_.lines[below])) ReflowFrom(lines_, Margin(), below, 0, measure_);
      MoveLine(s_, w_, 'P', 'E');
    }
    RedrawCurrentLine();
    CountCharacters(s_, slot_);
    return KeyOutcome::GoOn();
  }

  // A character that did not fit in insert, the cursor before the margin:
  // the line is broken at the cursor and the character goes on its end.
  KeyOutcome BreakFullLine() {
    if (!SplitLine(s_, slot_, w_)) return KeyOutcome::GoOn();
    EditorLine& line = Current();
    const std::string_view typed = Overflow();
    const int n = LineLength(line);
    std::memcpy(line.text + n, typed.data(), typed.size());
    line.text[n + typed.size()] = 0;
    line.length = static_cast<uint16_t>(n + typed.size());
    RedrawCurrentLine();
    SetColumn(LineColumns(line, measure_));
    CountCharacters(s_, slot_);
    return KeyOutcome::GoOn();
  }

  // A character that did not fit at the margin: the word it belongs to
  // moves on to the line below (WrapTyped), and so does the cursor. Refused
  // when that needs a 61st line.
  KeyOutcome WrapWord(bool insert) {
    LineBuffer wrapped = lines_;
    const int column =
        WrapTyped(wrapped, Margin(), win_.currentLine, col_, Overflow(), insert, measure_);
    if (column < 0) return Refuse();
    lines_ = wrapped;
    DrawLines(s_, w_, win_.currentLine, win_.currentRow);
    SetColumn(column);
    MoveLine(s_, w_, 'P', 'E');
    CountCharacters(s_, slot_);
    return KeyOutcome::GoOn();
  }

  // Del at the end of a line, or a deletion after which the next line's
  // first word fits: an empty line goes, else the paragraph is filled.
  KeyOutcome Join() {
    if (!IsOccupied(Current())) {
      DeleteLine(s_, w_);
    } else {
      ReflowFrom(lines_, Margin(), win_.currentLine, 0, measure_);
    }
    DrawLines(s_, w_, win_.currentLine, win_.currentRow);
    CountCharacters(s_, slot_);
    return KeyOutcome::GoOn();
  }

  // Down: only on to a line of text, or past a paragraph mark.
  KeyOutcome Down() {
    const int line = win_.currentLine;
    if (line < kEditorLines - 1 &&
        (HoldsText(lines_.lines[line + 1]) || HasParagraphMark(lines_.lines[line]))) {
      MoveLine(s_, w_, 'P', 'E');
    }
    return KeyOutcome::GoOn();
  }

  KeyOutcome Up() {
    if (win_.currentLine > 0) MoveLine(s_, w_, 'H', 'E');
    return KeyOutcome::GoOn();
  }

  // PgUp: line 1, column 1, at the top of the window.
  KeyOutcome PageUp() {
    ClearWindow(s_, w_);
    DrawFrame();
    DrawLines(s_, w_, 0, 0);
    win_.currentLine = win_.currentRow = 0;
    SetColumn(0);
    CountCharacters(s_, slot_);
    return KeyOutcome::GoOn();
  }

  // PgDn: the end of the last line of text (line 60 when every line is
  // occupied), on the window's last row when the text is that long.
  KeyOutcome PageDown() {
    DrawFrame();
    CountCharacters(s_, slot_);
    const int free = FirstFreeLine(lines_);
    const int last = free > 0 ? free - 1 : 0;
    const int top = last - LastRow() > 0 ? last - LastRow() : 0;
    ClearWindow(s_, w_);
    DrawLines(s_, w_, top, 0);
    win_.currentLine = last;
    win_.currentRow = last - top;
    SetColumn(LineColumns(Current(), measure_));
    return KeyOutcome::GoOn();
  }

  // The editor menu until an item leaves it.
  KeyOutcome EditorMenu() {
    const Menu& menu = s_.menus.editor;
    for (;;) {
      ClearBottomRows(s_);
      SetCursor(s_, kStatusRow, 0);
      const int answer = SelectMenu(s_, menu.line, 0, kStatusRow, 0, menu.help);
      switch (answer) {
        case 'E':
          return Leave(kEditStore);
        case 'A':
          DrawWindowFrame(s_, 1, w_);
          return KeyOutcome::End(kEditAbort);
        case kKeyEsc:
          // The menu and its help text go; the status row comes back.
          ClearBottomRows(s_);
          ShowStatusRow();
          return KeyOutcome::GoOn();
        case 'D':
        case 'I':
          return Block(static_cast<BlockMode>(answer));
        case 'F':
          Format();
          break;
        case 'S':
          return Search();
        case 'P':
          PrintLines(s_, slot_);
          break;
        default:
          break;
      }
    }
  }

  // End, Ctrl-PgUp and Ctrl-PgDn: the lines packed into the text as they
  // stand, and `letter`; refused while the text is longer than the file's
  // records.
  KeyOutcome Leave(int letter) {
    CountCharacters(s_, slot_);
    if (s_.fieldInput.charCount > f_.recordLength) {
      ShowStatusMessage(s_, kLongerThanRecords);
      ShowStatusRow();
      return KeyOutcome::GoOn();
    }
    DrawWindowFrame(s_, 1, w_);
    // The packed text is at most one byte longer than the record (the
    // count above leaves out the line end of a last line without paragraph
    // mark); the record buffer keeps all of it but at the longest records.
    std::vector<char> packed(kPackedTextSize);
    const int n = std::min(PackRecord(lines_, f_.workMargin, f_.rightMargin, packed.data()),
                           kMaxRecordLength);
    std::memcpy(text_, packed.data(), n);
    text_[n] = 0;
    s_.edit.textChanged = !PackAlike(lines_, f_.workMargin, s_.edit.openedLines,
                                     s_.edit.openedMargin, f_.rightMargin);
    return KeyOutcome::End(letter);
  }

  // Define or Insert from the cursor.
  KeyOutcome Block(BlockMode command) {
    PlaceCursor();
    BlockCommand(s_, slot_, w_, command);
    ShowStatusRow();
    return KeyOutcome::GoOn();
  }

  // Format: a new margin, and the whole record laid out at it again.
  void Format() {
    AskRightMargin(s_, slot_, w_);
    DrawFrame();
    std::vector<char> packed(kPackedTextSize);
    const int n = PackRecord(lines_, f_.workMargin, f_.rightMargin, packed.data());
    UnpackRecord(packed.data(), n, Margin(), lines_, measure_);
    ReflowFrom(lines_, Margin(), 0, kReflowToEnd, measure_);
    CountCharacters(s_, slot_);
    win_.currentLine = win_.currentRow = 0;
    SetColumn(0);
    DrawLines(s_, w_, 0, 0);
    PlaceCursor();
  }

  // The editor's Search: the search of the main menu, in which the browse
  // menu refuses to edit another record; the lines stay as they are.
  KeyOutcome Search() {
    s_.search.searchOrigin = SearchOrigin::kEditor;
    // Row 2's characters (a UTF-8 file name's whole), put back in the
    // attributes the row then has.
    Cell menuRow[kScreenCols];
    for (int c = 0; c < kScreenCols; ++c) menuRow[c] = s_.screen.cell(2, c);
    ClearMenuRows(s_);
    DrawWindowFrame(s_, 1, w_);
    SetCursor(s_, 24, 0);
    PrintText(s_, "%s", kSearchReminder);
    SearchCommand(s_, slot_, SearchScope::kChosenFiles);
    SetCursor(s_, 24, 0);
    WriteChars(s_, sizeof kSearchReminder - 1, ' ');
    DrawFrame();
    s_.search.searchOrigin = SearchOrigin::kMainMenu;
    ClearMenuRows(s_);
    for (int c = 0; c < kScreenCols; ++c) {
      menuRow[c].attr = s_.screen.cell(2, c).attr;
      s_.screen.PutCell(2, c, menuRow[c]);
    }
    ShowStatusRow();
    ClearWindow(s_, w_);
    RedrawWindow(s_, w_);
    return KeyOutcome::GoOn();
  }

  // The character that did not fit on the line.
  std::string_view Overflow() const {
    return std::string_view(s_.edit.overflow, s_.edit.overflowSize);
  }

  // The bell; the line and the cursor as they were.
  KeyOutcome Refuse() {
    RedrawCurrentLine();
    PutChar(s_, kBell);
    return KeyOutcome::GoOn();
  }

  // Draws the current line on its row again; the cursor goes to the
  // editing position.
  void RedrawCurrentLine() {
    SetWindowCursor(s_, w_, win_.currentRow, 0);
    ClearLine(s_, w_, 0);
    DrawLine(s_, w_, win_.currentLine, 'S', 'B');
    PlaceCursor();
  }

  // The status row with its labels and the count; line input shows the
  // insert state and the column when editing goes on.
  void ShowStatusRow() {
    ShowStatusLabels(s_);
    ShowCharCount(s_, slot_, 0);
  }

  Session& s_;
  const int slot_;
  const int w_;
  char* const text_;
  FileSlot& f_;
  LineBuffer& lines_;
  // How the record measures its text.
  TextMeasure measure_;
  EditorWindowState& win_;
  char* const desc_;
  // The current line as it was before line input, and the cursor column
  // and length line input left it with.
  EditorLine before_;
  int col_ = 0;
  int len_ = 0;
};

}  // namespace

int EditRecord(Session& s, int slot, int w, char* text) {
  return EditorRun(s, slot, w, text).Run();
}

void PrintLines(Session& s, int slot) {
  const int port = s.printer.printerPort;
  if (s.windowSettings.slotFormat[slot] == WindowFormat::kPage) PrinterWrite(s, port, kFormFeed);
  for (const EditorLine& line : s.edit.lineBuffer.lines) {
    for (int i = 0; i < kLineBytes && line.text[i] != 0; ++i) {
      PrinterWrite(s, port, static_cast<uint8_t>(line.text[i]));
    }
    PrinterWrite(s, port, kLineFeed);
  }
  PrinterWrite(s, port, kFormFeed);
}

int AskRightMargin(Session& s, int slot, int /*w*/) {
  char descriptor[sizeof kPlainDescriptor];
  char answer[4];
  for (;;) {
    ClearBottomRows(s);
    SetCursor(s, kStatusRow, 0);
    PrintText(s, "%s", kMarginPrompt);
    int margin = 0;
    int code;
    for (;;) {
      SetCursor(s, kStatusRow, 43);
      ClearLine(s, 0, 0);
      std::memcpy(descriptor, kPlainDescriptor, sizeof descriptor);
      code = InputField(s, 2, descriptor, answer);
      if (code == kKeyEsc || answer[0] == 0) return code;
      if (ReadMargin(answer, &margin) && margin >= 2 && margin <= kMaxWorkMargin + 1) break;
    }
    if (FitsAtMargin(s.edit.lineBuffer, margin - 1, TextMeasure{s.edit.encoding})) {
      s.storage.slots[slot].workMargin = static_cast<int16_t>(margin - 1);
      return code;
    }
    ShowStatusMessage(s, kTooLongToEdit);
  }
}

}  // namespace fich
