#include "edit/line_input.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/control_bytes.h"
#include "console/unicode.h"
#include "dialog/field_input.h"
#include "dialog/shown_text.h"
#include "dialog/typed_text.h"
#include "edit/line_buffer.h"
#include "edit/line_display.h"
#include "session.h"

namespace fich {
namespace {

constexpr uint8_t kParagraphMark = 17;
constexpr int kStatusRow = 22;
// The highest character a key gives as its own byte in either encoding.
constexpr char32_t kLastAscii = 127;

// One editing of an editor line.
class LineInput : public KeyLoop<LineInput> {
 public:
  LineInput(Session& s, int lastPos, EditorLine* line)
      : s_(s),
        measure_(TextMeasure{s.edit.encoding}),
        desc_(s.edit.descriptor),
        line_(line),
        buf_(line->text),
        last_(lastPos) {}

  int Run() {
    const int code = FillFromAutoInput() ? kKeyEnter : Edit();
    desc_[kDescriptorColumn] = static_cast<char>(cur_);
    line_->cursorColumn = static_cast<uint8_t>(cur_);
    line_->length = static_cast<uint16_t>(len_);
    desc_[kDescriptorInsertState] = state_;
    ShowInsertState(s_, state_);
    return code;
  }

 private:
  using Piece = CharacterColumns::Piece;

  std::string_view Text() const { return std::string_view(buf_, len_); }
  bool HasMark() const { return line_->lineEnd == kCarriageReturn; }
  int Slot() const { return static_cast<unsigned char>(desc_[kDescriptorSlot]); }

  // Cuts the text into its characters.
  void Split() {
    columns_.Clear();
    const std::string_view text = Text();
    for (int at = 0; at < len_;) {
      const int next = measure_.Next(text, at);
      columns_.Add(next - at, measure_.Columns(text, at, next));
      at = next;
    }
  }

  // The character the cursor stands on; past the text the count of them.
  int Current() const { return columns_.At(cur_); }

  // The byte the cursor stands on (the text's end past it).
  int CursorByte() const { return columns_.ByteAt(cur_); }

  // Sets the text, cut to the whole characters within the line's columns
  // up to lastPos + 1 and its bytes.
  void SetText(std::string_view text) {
    int n = FittingBytes(measure_, text, last_ + 1);
    while (n > kLineBytes) n = static_cast<int>(PreviousBoundary(text, n));
    std::memmove(buf_, text.data(), n);
    if (n < kLineBytes + 1) buf_[n] = 0;
    len_ = n;
    Split();
  }

  size_t PreviousBoundary(std::string_view text, int to) const {
    return measure_.Utf8() ? PreviousCharacterBoundary(text, to) : to - 1;
  }

  // The start-up script's text up to its next NUL or Ctrl-Z, as field input
  // takes it.
  bool FillFromAutoInput() {
    std::string text;
    if (!TakeAutoInput(s_, desc_[10] == 'M', &text)) return false;
    cur_ = static_cast<unsigned char>(desc_[kDescriptorColumn]);
    state_ = desc_[kDescriptorInsertState];
    SetText(text);
    return true;
  }

  int Edit() {
    SetText(LineText(*line_));
    state_ = desc_[kDescriptorInsertState];
    ShowInsertState(s_, state_);
    cur_ = static_cast<unsigned char>(desc_[kDescriptorColumn]);
    int col;
    GetCursor(s_, &row_, &col);
    startCol_ = col - cur_;
    // A column within a wide character stands for its start.
    if (cur_ < columns_.Width()) {
      cur_ = columns_[Current()].col;
      PlaceCursor();
    }
    ShowColumn();
    return ReadKeys(s_);
  }

  friend class KeyLoop<LineInput>;

  KeyOutcome HandleCharacter(char32_t ch) {
    if (ch >= kKeySpace) {
      // Beyond ASCII the control characters are refused as the fields
      // refuse them (the line and paragraph separators among them); DEL is
      // the code page's glyph as it always was.
      if (ch > kLastAscii && IsControlCharacter(ch)) return RefuseKey(s_);
      const std::string bytes = TypedBytes(ch, measure_.encoding);
      if (bytes.empty()) return RefuseKey(s_);
      // A mark joins the character before it, whatever the state.
      if (measure_.Utf8() && ch > kLastAscii && ScalarWidth(ch) == 0) return Join(bytes);
      return Printable(bytes);
    }
    switch (ch) {
      case kKeyBackspace:
        return Backspace();
      case kKeyEnter:
        return Enter();
      case kKeyEsc:
        return KeyOutcome::End(kKeyEsc);
      case kKeyTab:
        return FormTabKey(desc_, kKeyTab);
      default:
        return KeyOutcome::GoOn();
    }
  }

  KeyOutcome HandleExtended(ScanCode scan) {
    switch (scan) {
      case kScanLeft:
        cur_ = columns_.Left(cur_);
        return CursorMoved(false);
      case kScanRight:
        cur_ = columns_.Right(cur_, last_);
        return CursorMoved(false);
      case kScanHome:
        cur_ = 0;
        return CursorMoved(true);
      case kScanEnd:
        cur_ = columns_.End(cur_, last_);
        return CursorMoved(true);
      case kScanIns:
        return ToggleInsert();
      case kScanDel:
        return Delete();
      case kScanUp:
      case kScanDown:
        if (state_ == 'I') state_ = 'E';
        return KeyOutcome::End(scan);
      case kScanPgUp:
      case kScanPgDn:
        state_ = 'E';
        return KeyOutcome::End(scan);
      case kScanCtrlPgUp:
        state_ = 'E';
        return KeyOutcome::End(kEndCtrlPgUp);
      case kScanCtrlPgDn:
        state_ = 'E';
        return KeyOutcome::End(kScanCtrlPgDn);
      default:
        return OptionalEndKey(desc_, scan);
    }
  }

  // The columns `bytes` take alone.
  int ColumnsOf(const std::string& bytes) const {
    return measure_.Columns(bytes, 0, static_cast<int>(bytes.size()));
  }

  // A character key: inserted or typed over, or handed back when it does
  // not fit on the line.
  KeyOutcome Printable(const std::string& bytes) {
    MoveBackToText();
    if (state_ == 'I') return Insert(bytes);
    if (HasMark() && cur_ == columns_.Width()) {
      state_ = 'I';
      ShowInsertState(s_, state_);
      return Insert(bytes);
    }
    const int cols = ColumnsOf(bytes);
    if (cur_ >= last_ || (cur_ >= columns_.Width() && cur_ + cols > last_)) {
      return Overflow(bytes, kEndPastLast);
    }
    const int k = Current();
    const bool over = k < columns_.Count();
    const int at = over ? columns_[k].at : len_;
    std::string text(buf_, at);
    text += bytes;
    const int typedEnd = static_cast<int>(text.size());
    text.append(Text().substr(over ? at + columns_[k].size : at));
    const int newWidth = TextColumns(measure_, text);
    // A wider character typed over a narrower one must not push the line
    // past the margin.
    if (static_cast<int>(text.size()) > kLineBytes ||
        (newWidth > columns_.Width() && newWidth > last_)) {
      return RefuseKey(s_);
    }
    const int from = over ? columns_[k].col : cur_;
    Replace(text, typedEnd, from, false);
    return KeyOutcome::GoOn();
  }

  // Inserts at the cursor while the line has room.
  KeyOutcome Insert(const std::string& bytes) {
    const int cols = ColumnsOf(bytes);
    if (columns_.Width() + cols > last_ || len_ + static_cast<int>(bytes.size()) > kLineBytes) {
      return Overflow(bytes, cur_ + cols > last_ ? kEndPastLast : kEndLineFull);
    }
    const int at = CursorByte();
    std::string text(buf_, at);
    text += bytes;
    const int typedEnd = static_cast<int>(text.size());
    text.append(Text().substr(at));
    // A blank follows the text where the mark is not.
    Replace(text, typedEnd, cur_, !HasMark());
    return KeyOutcome::GoOn();
  }

  // A typed mark goes in at the cursor, joining the character before it.
  KeyOutcome Join(const std::string& bytes) {
    MoveBackToText();
    const int at = CursorByte();
    std::string text(buf_, at);
    text += bytes;
    const int typedEnd = static_cast<int>(text.size());
    text.append(Text().substr(at));
    const int newWidth = TextColumns(measure_, text);
    if (static_cast<int>(text.size()) > kLineBytes ||
        (newWidth > columns_.Width() && newWidth > last_)) {
      return RefuseKey(s_);
    }
    const int k = Current();
    const int from = k > 0 ? columns_[k - 1].col : 0;
    Replace(text, typedEnd, from, false);
    return KeyOutcome::GoOn();
  }

  // The line's text becomes `text` (its typed character ending at byte
  // `typedEnd`), redrawn from column `from`, with a blank after it when
  // `blankAfter`; the count follows and the cursor goes behind the typed
  // character.
  void Replace(const std::string& text, int typedEnd, int from, bool blankAfter) {
    const int oldWidth = columns_.Width();
    Count(static_cast<int>(text.size()) - len_);
    std::memcpy(buf_, text.data(), text.size());
    len_ = static_cast<int>(text.size());
    buf_[len_] = 0;
    Split();
    cur_ = columns_.ColumnBehind(typedEnd);
    if (cur_ > last_) cur_ = columns_[columns_.At(last_)].col;
    DrawFrom(from);
    if (blankAfter) PutFill(' ');
    for (int col = columns_.Width(); col < oldWidth; ++col) PutFill(' ');
    PlaceCursor();
    ShowColumn();
  }

  // Leaves a character that did not fit for the editor.
  KeyOutcome Overflow(const std::string& bytes, int code) {
    std::memcpy(s_.edit.overflow, bytes.data(), bytes.size());
    s_.edit.overflowSize = static_cast<int>(bytes.size());
    return KeyOutcome::End(code);
  }

  // Takes character k out of the text.
  void Remove(int k) {
    Count(-columns_[k].size);
    CutCharacter(buf_, &len_, columns_[k]);
    Split();
  }

  // Deletes the character before the cursor (the blank in the margin
  // column when the cursor stands on it).
  KeyOutcome Backspace() {
    MoveBackToText();
    if (cur_ > 0) {
      state_ = 'E';
      const int oldWidth = columns_.Width();
      const int k = Current();
      if (cur_ == last_ && columns_.Width() > last_) {
        Remove(k);
        PutFill(FillByte());
      } else {
        cur_ = columns_[k - 1].col;
        Remove(k - 1);
        DrawFrom(cur_);
        // The fill goes where the last character (or the mark) stood.
        for (int col = columns_.Width(); col < oldWidth; ++col) PutFill(FillByte());
      }
      PlaceCursor();
    }
    ShowColumn();
    return PullUp();
  }

  // Deletes the character under the cursor; at the end of the line it asks
  // the editor to join the next line.
  KeyOutcome Delete() {
    MoveBackToText();
    state_ = 'E';
    if (cur_ == columns_.Width()) {
      line_->lineEnd = 0;
      WriteChars(s_, 1, ' ');
      return KeyOutcome::End(kEndJoin);
    }
    const int oldWidth = columns_.Width();
    Remove(Current());
    DrawFrom(cur_);
    for (int col = columns_.Width(); col < oldWidth; ++col) PutFill(' ');
    PlaceCursor();
    return PullUp();
  }

  // Ends the line with kEndJoin when it has no paragraph mark and the first
  // word of the next line fits in the columns left on it.
  KeyOutcome PullUp() const {
    if (HasMark()) return KeyOutcome::GoOn();
    const int room = last_ - columns_.Width();
    const std::string_view next = LineText(line_[1]);
    const size_t blank = next.find(' ');
    const int word = TextColumns(measure_, next.substr(0, blank));
    return word <= room ? KeyOutcome::End(kEndJoin) : KeyOutcome::GoOn();
  }

  // Ends the line; first settles its paragraph mark.
  KeyOutcome Enter() {
    MoveBackToText();
    if (state_ == 'O' && cur_ == columns_.Width()) {
      DrawMark();
      line_->lineEnd = kCarriageReturn;
    } else if (state_ == 'I') {
      // The rest of the text stays behind the new length for the editor
      // to move to a line of its own.
      len_ = CursorByte();
      DrawMark();
    }
    return KeyOutcome::End(kKeyEnter);
  }

  // Turns insert on or off; off ends the line.
  KeyOutcome ToggleInsert() {
    state_ = state_ == 'I' ? 'E' : 'I';
    desc_[kDescriptorInsertState] = state_;
    ShowInsertState(s_, state_);
    return state_ == 'E' ? KeyOutcome::End(kEndInsertOff) : KeyOutcome::GoOn();
  }

  // What follows every cursor key; `always` ends insert from any state.
  KeyOutcome CursorMoved(bool always) {
    PlaceCursor();
    if (always || state_ == 'I') state_ = 'E';
    ShowColumn();
    ShowInsertState(s_, 'O');
    return KeyOutcome::GoOn();
  }

  // Brings a cursor that stands beyond the text back to its end.
  void MoveBackToText() {
    if (cur_ <= columns_.Width()) return;
    cur_ = columns_.Width();
    PlaceCursor();
  }

  void PlaceCursor() { SetCursor(s_, row_, startCol_ + cur_); }

  // The fill of a vacated column: the descriptor's position 3.
  uint8_t FillByte() const { return static_cast<uint8_t>(VacatedFill(desc_[3])); }

  // Writes `ch` at the cursor in its cell's attribute and moves on.
  void PutFill(uint8_t ch) {
    WriteChars(s_, 1, ch);
    CursorRight(s_);
  }

  // Writes the characters from column `from` (a character's start) to the
  // end of the text, then the paragraph mark when the line has one.
  void DrawFrom(int from) {
    SetCursor(s_, row_, startCol_ + from);
    for (const Piece& p : columns_) {
      if (p.col < from) continue;
      const uint8_t attr = static_cast<uint8_t>(ReadCell(s_) >> 8);
      WriteTextCharacter(s_, measure_, Text().substr(p.at, p.size), attr);
      SetCursor(s_, row_, startCol_ + p.col + p.cells);
    }
    if (HasMark()) PutFill(kParagraphMark);
  }

  // Draws the paragraph mark at the cursor, which stays.
  void DrawMark() {
    WriteChars(s_, 1, kParagraphMark);
    PlaceCursor();
  }

  // Changes the character count by `delta` bytes and shows it.
  void Count(int delta) {
    if (delta == 0) return;
    s_.fieldInput.charCount = std::max(0, s_.fieldInput.charCount + delta);
    ShowCharCount(s_, Slot(), 0);
  }

  // Shows cursor column + 1 on the status row; the cursor stays.
  void ShowColumn() {
    int row, col;
    GetCursor(s_, &row, &col);
    SetCursor(s_, kStatusRow, 76);
    PrintText(s_, "%2d", cur_ + 1);
    SetCursor(s_, row, col);
  }

  Session& s_;
  const TextMeasure measure_;
  char* desc_;
  EditorLine* line_;
  char* buf_;
  int last_;
  CharacterColumns columns_;
  int len_ = 0;
  int cur_ = 0;
  char state_ = 'O';
  int row_ = 0;
  // The screen column of the line's column 0.
  int startCol_ = 0;
};

}  // namespace

int EditLineInput(Session& s, int lastPos, EditorLine* line) {
  return LineInput(s, lastPos, line).Run();
}

}  // namespace fich
