#include "dialog/field_input.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/code_page.h"
#include "console/console.h"
#include "console/control_bytes.h"
#include "console/unicode.h"
#include "dialog/shown_text.h"
#include "session.h"

namespace fich {
namespace {

constexpr int kOptionCount = 21;
// Positions 0-13 of the options a descriptor without mode letter gets.
constexpr char kDefaultOptions[] = "SNMBT     NNNN";
// The screen row of the editor's status line.
constexpr int kStatusRow = 22;
// The highest byte a character key stands for as itself.
constexpr char32_t kLastKeyByte = 127;
// Where the code page's letters, signs and graphics above ASCII begin.
constexpr int kFirstUpperByte = 128;

// The number of characters before the first NUL, at most `max`.
int TextLength(const char* text, int max) {
  int n = 0;
  while (n < max && text[n] != 0) ++n;
  return n;
}

// Writes one byte of a field's code page 437 text at the cursor and moves
// it on: ASCII as teletype output, a byte above it as its glyph.
void PutTextByte(Session& s, char byte) {
  const uint8_t b = static_cast<uint8_t>(byte);
  if (b < kFirstUpperByte) {
    PutChar(s, b);
    return;
  }
  WriteChars(s, 1, b);
  CursorRight(s);
}

// Moves the blanks that end the `length` bytes of `text` to its front.
void RightJustifyText(char* text, int length) {
  int p = length - 1;
  while (p >= 0 && text[p] == ' ') --p;
  if (p < 0) return;
  int shift = length - 1 - p;
  std::memmove(text + shift, text, p + 1);
  std::memset(text, ' ', shift);
}

// One call of the field engine on a code page 437 field: the options, the
// text and the cursor.
class FieldRun {
 public:
  FieldRun(Session& s, int lastPos, char* descriptor, char* buffer)
      : s_(s), desc_(descriptor), buf_(buffer), last_(lastPos) {
    std::memcpy(options_, descriptor, kOptionCount);
    if (options_[0] != 'C' && options_[0] != 'T') {
      std::memcpy(options_, kDefaultOptions, sizeof kDefaultOptions - 1);
    }
    fill_ = options_[3] == 'D' ? '.' : options_[3] == 'L' ? '_' : ' ';
  }

  // Fills or edits the field, then finishes it; returns the ending code.
  int Run() {
    int code = FillFromAutoInput() ? kKeyEnter : Edit();
    RightJustify();
    return code;
  }

 private:
  // Takes the text up to the script's next NUL or Ctrl-Z, cut to the
  // field's capacity; false when the field reads the keyboard instead: the
  // script is over here or its byte here is Ctrl-Z (both end it), or the
  // field before took its text from this very position (taking that text
  // again would ask for ever).
  bool FillFromAutoInput() {
    AutoInput& a = s_.autoInput;
    if (options_[10] != 'M' || a.active != YesNo::kYes) return false;
    if (a.position >= a.length || a.buffer[a.position] == kKeyCtrlZ) {
      a.active = YesNo::kNo;
      return false;
    }
    if (a.position == a.lastFieldPosition) return false;
    // No key is read here: a loop of script answers must still end on a
    // termination signal.
    KeepDisplayCurrent(s_);
    a.lastFieldPosition = a.position;
    len_ = 0;
    while (a.position < a.length && a.buffer[a.position] != 0 &&
           a.buffer[a.position] != kKeyCtrlZ) {
      if (len_ <= last_) buf_[len_++] = static_cast<char>(a.buffer[a.position]);
      ++a.position;
    }
    buf_[len_] = 0;
    if (a.position >= a.length || a.buffer[a.position] == kKeyCtrlZ) {
      a.active = YesNo::kNo;
    }
    return true;
  }

  // Sets the field up, then handles keys until one ends it.
  int Edit() {
    if (options_[1] == 'N') buf_[0] = 0;
    len_ = TextLength(buf_, last_ + 1);
    GetCursor(s_, &row_, &startCol_);
    for (int i = 0; i < len_; ++i) PutTextByte(s_, buf_[i]);
    PlaceCursor();
    buf_[last_ + 1] = 0;
    for (;;) {
      const KeyPress key = ReadKeyPress(s_);
      const KeyOutcome outcome =
          key.IsExtended() ? HandleExtended(key.scan()) : HandleCharacter(key.character());
      if (state_ == 'E') state_ = 'O';
      if (outcome.ends()) return outcome.code();
    }
  }

  // Each handler tells whether the key ends the field, and with which code.
  KeyOutcome HandleCharacter(char32_t ch) {
    if (ch >= kKeySpace) {
      if (ch <= kLastKeyByte) return Printable(static_cast<char>(ch));
      // A character is taken as the byte of its glyph; a control character
      // and one the code page lacks are refused.
      const int byte = IsControlCharacter(ch) ? -1 : Cp437ByteOf(ch);
      if (byte < kFirstUpperByte) {
        PutChar(s_, kBell);
        return KeyOutcome::GoOn();
      }
      return Printable(static_cast<char>(byte));
    }
    switch (ch) {
      case kKeyBackspace:
        return Backspace();
      case kKeyEnter:
        return KeyOutcome::End(kKeyEnter);
      case kKeyEsc:
        return KeyOutcome::End(kKeyEsc);
      case kKeyTab:
        return options_[6] == 'D' ? KeyOutcome::End(kKeyTab) : KeyOutcome::GoOn();
      default:
        return KeyOutcome::GoOn();
    }
  }

  KeyOutcome HandleExtended(ScanCode scan) {
    bool form = options_[6] == 'D';
    switch (scan) {
      case kScanLeft:
        if (cur_ > 0) cur_ = cur_ > len_ ? len_ : cur_ - 1;
        return CursorMoved();
      case kScanRight:
        if (cur_ < last_) {
          CursorRight(s_);
          ++cur_;
        }
        return CursorMoved();
      case kScanHome:
        cur_ = 0;
        return CursorMoved();
      case kScanEnd:
        while (cur_ < len_ && cur_ < last_) ++cur_;
        return CursorMoved();
      case kScanIns:
        return ToggleInsert();
      case kScanDel:
        return Delete();
      case kScanUp:
      case kScanDown:
      case kScanPgUp:
      case kScanPgDn:
      case kScanShiftTab:
        return form ? KeyOutcome::End(scan) : KeyOutcome::GoOn();
      case kScanF3:
        return options_[13] == 'Y' ? KeyOutcome::End(kScanF3) : KeyOutcome::GoOn();
      case kScanF4:
        return options_[14] == 'Y' ? KeyOutcome::End(kScanF4) : KeyOutcome::GoOn();
      default:
        return KeyOutcome::GoOn();
    }
  }

  // A character key: inserted or typed over.
  KeyOutcome Printable(char ch) {
    bool digitOrBlank = ch == ' ' || (ch >= '0' && ch <= '9');
    if (desc_[4] == 'I' && !digitOrBlank) {
      PutChar(s_, kBell);
      return KeyOutcome::GoOn();
    }
    MoveBackToText();
    if (state_ == 'I') return Insert(ch);
    PutTextByte(s_, ch);
    if (cur_ == len_) {
      ++len_;
      buf_[cur_ + 1] = 0;
    }
    buf_[cur_] = ch;
    if (cur_ < last_) ++cur_;
    PlaceCursor();
    return KeyOutcome::GoOn();
  }

  // Inserts at the cursor while the field has room.
  KeyOutcome Insert(char ch) {
    if (len_ >= last_) return KeyOutcome::GoOn();
    std::memmove(buf_ + cur_ + 1, buf_ + cur_, len_ - cur_ + 1);
    buf_[cur_] = ch;
    ++len_;
    DrawText(cur_);
    PutChar(s_, ' ');
    ++cur_;
    PlaceCursor();
    return KeyOutcome::GoOn();
  }

  // Deletes the character before the cursor.
  KeyOutcome Backspace() {
    MoveBackToText();
    if (cur_ > 0) {
      state_ = 'E';
      if (cur_ == last_ && len_ > last_) {
        buf_[last_] = 0;
        len_ = last_;
        PutChar(s_, fill_);
      } else {
        --cur_;
        std::memmove(buf_ + cur_, buf_ + cur_ + 1, len_ - cur_);
        --len_;
        PlaceCursor();
        DrawText(cur_);
        // The fill goes where the last character stood.
        PutChar(s_, fill_);
      }
      PlaceCursor();
    }
    return KeyOutcome::GoOn();
  }

  // Deletes the character under the cursor.
  KeyOutcome Delete() {
    MoveBackToText();
    state_ = 'E';
    if (cur_ == len_) return KeyOutcome::GoOn();
    std::memmove(buf_ + cur_, buf_ + cur_ + 1, len_ - cur_);
    --len_;
    DrawText(cur_);
    PutChar(s_, ' ');
    PlaceCursor();
    return KeyOutcome::GoOn();
  }

  // Turns insert on or off.
  KeyOutcome ToggleInsert() {
    state_ = state_ == 'I' ? 'E' : 'I';
    return KeyOutcome::GoOn();
  }

  // What follows every cursor key: it ends insert.
  KeyOutcome CursorMoved() {
    PlaceCursor();
    state_ = 'O';
    return KeyOutcome::GoOn();
  }

  // Brings a cursor that stands beyond the text back to its end.
  void MoveBackToText() {
    if (cur_ <= len_) return;
    cur_ = len_;
    PlaceCursor();
  }

  // Puts the screen cursor on the field's column cur_.
  void PlaceCursor() { SetCursor(s_, row_, startCol_ + cur_); }

  // Writes the text from `from` to its end at the field's columns.
  void DrawText(int from) {
    SetCursor(s_, row_, startCol_ + from);
    for (int i = from; i < len_; ++i) PutTextByte(s_, buf_[i]);
  }

  // Right-justifies a full 'I' or 'R' field that ends in blanks.
  void RightJustify() {
    char kind = desc_[4];
    if (kind != 'I' && kind != 'R') return;
    if (TextLength(buf_, last_ + 1) <= last_ || buf_[last_] != ' ') return;
    RightJustifyText(buf_, last_ + 1);
  }

  Session& s_;
  char* desc_;
  char options_[kOptionCount];
  char* buf_;
  int last_;
  char fill_;
  int cur_ = 0;
  int len_ = 0;
  char state_ = 'O';
  int row_ = 0;
  // The screen column of the field's column 0.
  int startCol_ = 0;
};

// A plain field whose text is UTF-8. Its positions are screen cells: the
// field's lastPos + 1 cells hold the text, a wide character taking two of
// them, and the text holds at most bufferSize - 1 bytes. Every step takes
// a whole character (a base with its marks); a typed mark joins the
// character before the cursor. Keys behave as in a plain code page 437
// field.
class Utf8FieldRun {
 public:
  Utf8FieldRun(Session& s, int lastPos, char* descriptor, char* buffer, int bufferSize)
      : s_(s), desc_(descriptor), buf_(buffer), last_(lastPos), cap_(bufferSize - 1) {
    std::memcpy(options_, descriptor, kOptionCount);
    if (options_[0] != 'C' && options_[0] != 'T') {
      std::memcpy(options_, kDefaultOptions, sizeof kDefaultOptions - 1);
    }
    fill_ = options_[3] == 'D' ? '.' : options_[3] == 'L' ? '_' : ' ';
  }

  // Fills or edits the field, then finishes it; returns the ending code.
  int Run() {
    const int code = FillFromAutoInput() ? kKeyEnter : Edit();
    const char kind = desc_[4];
    if ((kind == 'I' || kind == 'R') && width_ > last_ && len_ > 0 && buf_[len_ - 1] == ' ') {
      RightJustifyText(buf_, len_);
    }
    return code;
  }

 private:
  // One character of the text: where its bytes are and the cells it takes.
  struct Piece {
    int at;
    int size;
    int col;
    int cells;
  };

  std::string_view Text() const { return std::string_view(buf_, len_); }

  // Sets the text to `text`, cut to the whole characters that fit the
  // field's cells and bytes.
  void SetText(std::string_view text) {
    len_ = 0;
    int cells = 0;
    while (static_cast<size_t>(len_) < text.size()) {
      const size_t next = NextCharacterBoundary(text, len_);
      cells += ShownCells(text.substr(len_, next - len_));
      if (cells > last_ + 1 || next > static_cast<size_t>(cap_)) break;
      len_ = static_cast<int>(next);
    }
    std::memmove(buf_, text.data(), len_);
    buf_[len_] = 0;
    Split();
  }

  // Cuts the text into its characters.
  void Split() {
    pieces_.clear();
    int col = 0;
    const std::string_view text = Text();
    for (int at = 0; at < len_;) {
      const int next = static_cast<int>(NextCharacterBoundary(text, at));
      const int cells = ShownCells(text.substr(at, next - at));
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

  // Takes the text up to the script's next NUL or Ctrl-Z, cut to the
  // field; false when the field reads the keyboard instead (as a code page
  // 437 field decides).
  bool FillFromAutoInput() {
    AutoInput& a = s_.autoInput;
    if (options_[10] != 'M' || a.active != YesNo::kYes) return false;
    if (a.position >= a.length || a.buffer[a.position] == kKeyCtrlZ) {
      a.active = YesNo::kNo;
      return false;
    }
    if (a.position == a.lastFieldPosition) return false;
    KeepDisplayCurrent(s_);
    a.lastFieldPosition = a.position;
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

  // Sets the field up, then handles keys until one ends it.
  int Edit() {
    if (options_[1] == 'N') buf_[0] = 0;
    SetText(std::string_view(buf_, TextLength(buf_, cap_ + 1)));
    GetCursor(s_, &row_, &startCol_);
    Draw(0, ' ');
    for (;;) {
      const KeyPress key = ReadKeyPress(s_);
      const KeyOutcome outcome =
          key.IsExtended() ? HandleExtended(key.scan()) : HandleCharacter(key.character());
      if (state_ == 'E') state_ = 'O';
      if (outcome.ends()) return outcome.code();
    }
  }

  KeyOutcome HandleCharacter(char32_t ch) {
    if (ch >= kKeySpace) {
      if (IsControlCharacter(ch)) return Refuse();
      return Printable(ch);
    }
    switch (ch) {
      case kKeyBackspace:
        return Backspace();
      case kKeyEnter:
      case kKeyEsc:
        return KeyOutcome::End(static_cast<int>(ch));
      case kKeyTab:
        return options_[6] == 'D' ? KeyOutcome::End(kKeyTab) : KeyOutcome::GoOn();
      default:
        return KeyOutcome::GoOn();
    }
  }

  KeyOutcome HandleExtended(ScanCode scan) {
    const bool form = options_[6] == 'D';
    switch (scan) {
      case kScanLeft:
        if (cur_ > width_) {
          cur_ = width_;
        } else if (cur_ > 0) {
          cur_ = pieces_[Current() - 1].col;
        }
        return CursorMoved();
      case kScanRight:
        if (cur_ < width_) {
          const Piece& p = pieces_[Current()];
          if (p.col + p.cells <= last_) cur_ = p.col + p.cells;
        } else if (cur_ < last_) {
          ++cur_;
        }
        return CursorMoved();
      case kScanHome:
        cur_ = 0;
        return CursorMoved();
      case kScanEnd:
        if (cur_ < std::min(width_, last_)) {
          cur_ = std::min(width_, last_);
          if (cur_ < width_) cur_ = pieces_[Current()].col;
        }
        return CursorMoved();
      case kScanIns:
        state_ = state_ == 'I' ? 'E' : 'I';
        return KeyOutcome::GoOn();
      case kScanDel:
        return Delete();
      case kScanUp:
      case kScanDown:
      case kScanPgUp:
      case kScanPgDn:
      case kScanShiftTab:
        return form ? KeyOutcome::End(scan) : KeyOutcome::GoOn();
      case kScanF3:
        return options_[13] == 'Y' ? KeyOutcome::End(kScanF3) : KeyOutcome::GoOn();
      case kScanF4:
        return options_[14] == 'Y' ? KeyOutcome::End(kScanF4) : KeyOutcome::GoOn();
      default:
        return KeyOutcome::GoOn();
    }
  }

  KeyOutcome Refuse() {
    PutChar(s_, kBell);
    return KeyOutcome::GoOn();
  }

  // A character key: inserted, or typed over the character under the
  // cursor; a mark always joins the character before it.
  KeyOutcome Printable(char32_t ch) {
    const bool digitOrBlank = ch == U' ' || (ch >= U'0' && ch <= U'9');
    if (desc_[4] == 'I' && !digitOrBlank) return Refuse();
    MoveBackToText();
    const int k = Current();
    const bool atEnd = k == static_cast<int>(pieces_.size());
    const int at = atEnd ? len_ : pieces_[k].at;
    const bool over = state_ != 'I' && !atEnd && ScalarWidth(ch) > 0;
    std::string text(buf_, at);
    AppendUtf8(ch, &text);
    const int typedEnd = static_cast<int>(text.size());
    text.append(Text().substr(over ? at + pieces_[k].size : at));
    // Inserting leaves the last cell free, as in a code page 437 field.
    const int room = state_ == 'I' ? last_ : last_ + 1;
    if (static_cast<int>(text.size()) > cap_ || FittingBytes(text, room) < text.size()) {
      return state_ == 'I' ? KeyOutcome::GoOn() : Refuse();
    }
    const int oldWidth = width_;
    std::memcpy(buf_, text.data(), text.size());
    len_ = static_cast<int>(text.size());
    buf_[len_] = 0;
    Split();
    // The cursor goes behind the character the typed one is part of; a
    // field typed full keeps it on its last character.
    cur_ = width_;
    for (const Piece& p : pieces_) {
      if (p.at + p.size >= typedEnd) {
        cur_ = p.col + p.cells;
        break;
      }
    }
    if (cur_ > last_) cur_ = pieces_.back().col;
    Draw(oldWidth, ' ');
    return KeyOutcome::GoOn();
  }

  // Takes character k out of the text.
  void Remove(int k) {
    const Piece p = pieces_[k];
    std::memmove(buf_ + p.at, buf_ + p.at + p.size, len_ - p.at - p.size + 1);
    len_ -= p.size;
    Split();
  }

  // Deletes the character before the cursor, or the last one of a full
  // field when the cursor stands on it.
  KeyOutcome Backspace() {
    MoveBackToText();
    if (cur_ > 0) {
      state_ = 'E';
      const int oldWidth = width_;
      const int k = Current();
      if (k == static_cast<int>(pieces_.size()) - 1 && width_ > last_) {
        Remove(k);
      } else {
        cur_ = pieces_[k - 1].col;
        Remove(k - 1);
      }
      Draw(oldWidth, fill_);
    }
    return KeyOutcome::GoOn();
  }

  // Deletes the character under the cursor.
  KeyOutcome Delete() {
    MoveBackToText();
    state_ = 'E';
    if (cur_ >= width_) return KeyOutcome::GoOn();
    const int oldWidth = width_;
    Remove(Current());
    Draw(oldWidth, ' ');
    return KeyOutcome::GoOn();
  }

  KeyOutcome CursorMoved() {
    PlaceCursor();
    state_ = 'O';
    return KeyOutcome::GoOn();
  }

  // Brings a cursor that stands beyond the text back to its end.
  void MoveBackToText() {
    if (cur_ <= width_) return;
    cur_ = width_;
    PlaceCursor();
  }

  void PlaceCursor() { SetCursor(s_, row_, startCol_ + cur_); }

  // Writes the text at the field's columns, then `fill` over the cells
  // the text took before (`oldWidth`) and no longer does, and puts the
  // cursor back.
  void Draw(int oldWidth, char fill) {
    SetCursor(s_, row_, startCol_);
    ShowText(s_, Text(), width_);
    for (int col = width_; col < oldWidth; ++col) PutChar(s_, static_cast<uint8_t>(fill));
    PlaceCursor();
  }

  Session& s_;
  char* desc_;
  char options_[kOptionCount];
  char* buf_;
  int last_;
  int cap_;
  char fill_;
  std::vector<Piece> pieces_;
  int len_ = 0;
  int width_ = 0;
  int cur_ = 0;
  char state_ = 'O';
  int row_ = 0;
  int startCol_ = 0;
};

}  // namespace

int InputField(Session& s, int lastPos, char* descriptor, char* buffer) {
  return InputField(s, lastPos, descriptor, buffer, lastPos + 2);
}

int InputField(Session& s, int lastPos, char* descriptor, char* buffer, int bufferSize) {
  if (s.fieldInput.encoding == TextEncoding::kUtf8) {
    return Utf8FieldRun(s, lastPos, descriptor, buffer, bufferSize).Run();
  }
  return FieldRun(s, lastPos, descriptor, buffer).Run();
}

FieldEncoding::FieldEncoding(Session& s, TextEncoding encoding)
    : s_(s), before_(s.fieldInput.encoding) {
  s.fieldInput.encoding = encoding;
}

FieldEncoding::~FieldEncoding() { s_.fieldInput.encoding = before_; }

void ShowCharCount(Session& s, int slot, int delta) {
  int& count = s.fieldInput.charCount;
  if (delta == -1 && count > 0) --count;
  if (delta == 1) ++count;
  int row, col;
  GetCursor(s, &row, &col);
  SetCursor(s, kStatusRow, 50);
  bool over = slot >= 0 && slot < kSlotTableSize && count > s.storage.slots[slot].recordLength;
  PrintText(s, "%4d%c", count, over ? '*' : ' ');
  SetCursor(s, row, col);
}

void ShowInsertState(Session& s, char state) {
  if (state == s.fieldInput.lastInsertShown) return;
  int row, col;
  GetCursor(s, &row, &col);
  SetCursor(s, kStatusRow, 0);
  PrintText(s, "%s", state == 'I' ? "Insert" : "      ");
  s.fieldInput.lastInsertShown = state;
  SetCursor(s, row, col);
}

void CursorRight(Session& s) {
  int row, col;
  GetCursor(s, &row, &col);
  SetCursor(s, row, col + 1);
}

bool ReadFieldNumber(const char* answer, int64_t* number) {
  const char* p = answer;
  while (*p == ' ') ++p;
  if (*p < '0' || *p > '9') return false;
  *number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) *number = *number * 10 + (*p - '0');
  while (*p == ' ') ++p;
  return *p == 0;
}

int RecordNumberDigits(int64_t largest) {
  constexpr int kFewestDigits = 6;
  int digits = 1;
  for (int64_t rest = largest; rest >= 10; rest /= 10) ++digits;
  return std::max(digits, kFewestDigits);
}

}  // namespace fich
