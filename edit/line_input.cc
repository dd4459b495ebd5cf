#include "edit/line_input.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/code_page.h"
#include "console/console.h"
#include "console/control_bytes.h"
#include "console/unicode.h"
#include "dialog/field_input.h"
#include "edit/line_buffer.h"
#include "edit/line_display.h"
#include "session.h"

namespace fich {
namespace {

constexpr uint8_t kParagraphMark = 17;
constexpr int kStatusRow = 22;
// The highest character a key gives as its own byte in either encoding.
constexpr char32_t kLastAscii = 127;
// The C1 controls, never text.
constexpr char32_t kFirstC1 = 0x80;
constexpr char32_t kLastC1 = 0x9F;
// Where code page 437's letters, signs and graphics above ASCII begin.
constexpr int kFirstUpperByte = 128;

// One editing of an editor line.
class LineInput {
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
  // One character of the line: its bytes and its columns.
  struct Piece {
    int at;
    int size;
    int col;
    int cells;
  };

  std::string_view Text() const { return std::string_view(buf_, len_); }
  bool HasMark() const { return line_->lineEnd == kCarriageReturn; }
  int Slot() const { return static_cast<unsigned char>(desc_[kDescriptorSlot]); }

  // Cuts the text into its characters.
  void Split() {
    pieces_.clear();
    int col = 0;
    const std::string_view text = Text();
    for (int at = 0; at < len_;) {
      const int next = measure_.Next(text, at);
      const int cells = measure_.Columns(text, at, next);
      pieces_.push_back(Piece{at, next - at, col, cells});
      col += cells;
      at = next;
    }
    width_ = col;
  }

  // The character the cursor stands on; pieces_.size() past the text.
  int Current() const {
    for (size_t k = 0; k < pieces_.size(); ++k) {
      if (pieces_[k].col + pieces_[k].cells > cur_) return static_cast<int>(k);
    }
    return static_cast<int>(pieces_.size());
  }

  // The byte the cursor stands on (the text's end past it).
  int CursorByte() const {
    const int k = Current();
    return k < static_cast<int>(pieces_.size()) ? pieces_[k].at : len_;
  }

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
    AutoInput& a = s_.autoInput;
    if (desc_[10] != 'M' || a.active != YesNo::kYes) return false;
    if (a.position >= a.length || a.buffer[a.position] == kKeyCtrlZ) {
      a.active = YesNo::kNo;
      return false;
    }
    if (a.position == a.lastFieldPosition) return false;
    KeepDisplayCurrent(s_);
    a.lastFieldPosition = a.position;
    cur_ = static_cast<unsigned char>(desc_[kDescriptorColumn]);
    state_ = desc_[kDescriptorInsertState];
    std::string text;
    while (a.position < a.length && a.buffer[a.position] != 0 &&
           a.buffer[a.position] != kKeyCtrlZ) {
      text.push_back(static_cast<char>(a.buffer[a.position]));
      ++a.position;
    }
    SetText(text);
    if (a.position >= a.length || a.buffer[a.position] == kKeyCtrlZ) {
      a.active = YesNo::kNo;
    }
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
    if (cur_ < width_) {
      cur_ = pieces_[Current()].col;
      PlaceCursor();
    }
    ShowColumn();
    for (;;) {
      const KeyPress key = ReadKeyPress(s_);
      const KeyOutcome outcome =
          key.IsExtended() ? HandleExtended(key.scan()) : HandleCharacter(key.character());
      if (outcome.ends()) return outcome.code();
    }
  }

  // The bytes the record stores `ch` in; empty when it cannot be stored.
  std::string Stored(char32_t ch) const {
    std::string bytes;
    if (ch <= kLastAscii) {
      bytes.push_back(static_cast<char>(ch));
    } else if (ch >= kFirstC1 && ch <= kLastC1) {
      // No text.
    } else if (measure_.Utf8()) {
      if (ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF)) AppendUtf8(ch, &bytes);
    } else if (const int byte = Cp437ByteOf(ch); byte >= kFirstUpperByte) {
      bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
  }

  KeyOutcome HandleCharacter(char32_t ch) {
    if (ch >= kKeySpace) {
      const std::string bytes = Stored(ch);
      if (bytes.empty()) return Refuse();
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
        return desc_[6] == 'D' ? KeyOutcome::End(kKeyTab) : KeyOutcome::GoOn();
      default:
        return KeyOutcome::GoOn();
    }
  }

  KeyOutcome HandleExtended(ScanCode scan) {
    switch (scan) {
      case kScanLeft:
        if (cur_ > width_) {
          cur_ = width_;
        } else if (cur_ > 0) {
          cur_ = pieces_[Current() - 1].col;
        }
        return CursorMoved(false);
      case kScanRight:
        if (cur_ < width_) {
          const Piece& p = pieces_[Current()];
          if (p.col + p.cells <= last_) cur_ = p.col + p.cells;
        } else if (cur_ < last_) {
          ++cur_;
        }
        return CursorMoved(false);
      case kScanHome:
        cur_ = 0;
        return CursorMoved(true);
      case kScanEnd: {
        const int end = std::min(width_, last_);
        if (cur_ < end) cur_ = end < width_ ? pieces_[CurrentAt(end)].col : end;
        return CursorMoved(true);
      }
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
      case kScanShiftTab:
        return desc_[6] == 'D' ? KeyOutcome::End(kScanShiftTab) : KeyOutcome::GoOn();
      case kScanF3:
        return desc_[13] == 'Y' ? KeyOutcome::End(kScanF3) : KeyOutcome::GoOn();
      case kScanF4:
        return desc_[14] == 'Y' ? KeyOutcome::End(kScanF4) : KeyOutcome::GoOn();
      default:
        return KeyOutcome::GoOn();
    }
  }

  // The character on column `col`.
  int CurrentAt(int col) const {
    for (size_t k = 0; k < pieces_.size(); ++k) {
      if (pieces_[k].col + pieces_[k].cells > col) return static_cast<int>(k);
    }
    return static_cast<int>(pieces_.size());
  }

  KeyOutcome Refuse() {
    PutChar(s_, kBell);
    return KeyOutcome::GoOn();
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
    if (HasMark() && cur_ == width_) {
      state_ = 'I';
      ShowInsertState(s_, state_);
      return Insert(bytes);
    }
    const int cols = ColumnsOf(bytes);
    if (cur_ >= last_ || (cur_ >= width_ && cur_ + cols > last_)) {
      return Overflow(bytes, kEndPastLast);
    }
    const int k = Current();
    const bool over = k < static_cast<int>(pieces_.size());
    const int at = over ? pieces_[k].at : len_;
    std::string text(buf_, at);
    text += bytes;
    const int typedEnd = static_cast<int>(text.size());
    text.append(Text().substr(over ? at + pieces_[k].size : at));
    const int newWidth = TextColumns(measure_, text);
    // A wider character typed over a narrower one must not push the line
    // past the margin.
    if (static_cast<int>(text.size()) > kLineBytes || (newWidth > width_ && newWidth > last_)) {
      return Refuse();
    }
    const int from = over ? pieces_[k].col : cur_;
    Replace(text, typedEnd, from, false);
    return KeyOutcome::GoOn();
  }

  // Inserts at the cursor while the line has room.
  KeyOutcome Insert(const std::string& bytes) {
    const int cols = ColumnsOf(bytes);
    if (width_ + cols > last_ || len_ + static_cast<int>(bytes.size()) > kLineBytes) {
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
    if (static_cast<int>(text.size()) > kLineBytes || (newWidth > width_ && newWidth > last_)) {
      return Refuse();
    }
    const int k = Current();
    const int from = k > 0 ? pieces_[k - 1].col : 0;
    Replace(text, typedEnd, from, false);
    return KeyOutcome::GoOn();
  }

  // The line's text becomes `text` (its typed character ending at byte
  // `typedEnd`), redrawn from column `from`, with a blank after it when
  // `blankAfter`; the count follows and the cursor goes behind the typed
  // character.
  void Replace(const std::string& text, int typedEnd, int from, bool blankAfter) {
    const int oldWidth = width_;
    Count(static_cast<int>(text.size()) - len_);
    std::memcpy(buf_, text.data(), text.size());
    len_ = static_cast<int>(text.size());
    buf_[len_] = 0;
    Split();
    cur_ = width_;
    for (const Piece& p : pieces_) {
      if (p.at + p.size >= typedEnd) {
        cur_ = p.col + p.cells;
        break;
      }
    }
    if (cur_ > last_) cur_ = pieces_[CurrentAt(last_)].col;
    DrawFrom(from);
    if (blankAfter) PutFill(' ');
    for (int col = width_; col < oldWidth; ++col) PutFill(' ');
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
    const Piece p = pieces_[k];
    Count(-p.size);
    std::memmove(buf_ + p.at, buf_ + p.at + p.size, len_ - p.at - p.size + 1);
    len_ -= p.size;
    Split();
  }

  // Deletes the character before the cursor (the blank in the margin
  // column when the cursor stands on it).
  KeyOutcome Backspace() {
    MoveBackToText();
    if (cur_ > 0) {
      state_ = 'E';
      const int oldWidth = width_;
      const int k = Current();
      if (cur_ == last_ && width_ > last_) {
        Remove(k);
        PutFill(FillByte());
      } else {
        cur_ = pieces_[k - 1].col;
        Remove(k - 1);
        DrawFrom(cur_);
        // The fill goes where the last character (or the mark) stood.
        for (int col = width_; col < oldWidth; ++col) PutFill(FillByte());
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
    if (cur_ == width_) {
      line_->lineEnd = 0;
      WriteChars(s_, 1, ' ');
      return KeyOutcome::End(kEndJoin);
    }
    const int oldWidth = width_;
    Remove(Current());
    DrawFrom(cur_);
    for (int col = width_; col < oldWidth; ++col) PutFill(' ');
    PlaceCursor();
    return PullUp();
  }

  // Ends the line with kEndJoin when it has no paragraph mark and the first
  // word of the next line fits in the columns left on it.
  KeyOutcome PullUp() const {
    if (HasMark()) return KeyOutcome::GoOn();
    const int room = last_ - width_;
    const std::string_view next = LineText(line_[1]);
    const size_t blank = next.find(' ');
    const int word = TextColumns(measure_, next.substr(0, blank));
    return word <= room ? KeyOutcome::End(kEndJoin) : KeyOutcome::GoOn();
  }

  // Ends the line; first settles its paragraph mark.
  KeyOutcome Enter() {
    MoveBackToText();
    if (state_ == 'O' && cur_ == width_) {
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
    if (cur_ <= width_) return;
    cur_ = width_;
    PlaceCursor();
  }

  void PlaceCursor() { SetCursor(s_, row_, startCol_ + cur_); }

  // The fill of a vacated column: the descriptor's position 3.
  uint8_t FillByte() const { return desc_[3] == 'D' ? '.' : desc_[3] == 'L' ? '_' : ' '; }

  // Writes `ch` at the cursor in its cell's attribute and moves on.
  void PutFill(uint8_t ch) {
    WriteChars(s_, 1, ch);
    CursorRight(s_);
  }

  // Writes the characters from column `from` (a character's start) to the
  // end of the text, then the paragraph mark when the line has one.
  void DrawFrom(int from) {
    SetCursor(s_, row_, startCol_ + from);
    for (const Piece& p : pieces_) {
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
  std::vector<Piece> pieces_;
  int len_ = 0;
  int width_ = 0;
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
