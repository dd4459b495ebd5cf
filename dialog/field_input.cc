#include "dialog/field_input.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/control_bytes.h"
#include "console/unicode.h"
#include "dialog/shown_text.h"
#include "dialog/typed_text.h"
#include "session.h"

namespace fich {
namespace {

constexpr int kOptionCount = 21;
// Positions 0-13 of the options a descriptor without mode letter gets.
constexpr char kDefaultOptions[] = "SNMBT     NNNN";
// The screen row of the editor's status line.
constexpr int kStatusRow = 22;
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

// Copies the first options of `descriptor` to `options`, the default
// options for positions 0-13 when it has no mode letter.
void ReadFieldOptions(const char* descriptor, char* options) {
  std::memcpy(options, descriptor, kOptionCount);
  if (options[0] != 'C' && options[0] != 'T') {
    std::memcpy(options, kDefaultOptions, sizeof kDefaultOptions - 1);
  }
}

// Whether descriptor position 4 asks to right-justify the text on exit.
bool JustifiesRight(const char* descriptor) { return descriptor[4] == 'I' || descriptor[4] == 'R'; }

// The extended keys both kinds of plain field handle alike: Up, Down,
// PgUp, PgDn and Shift-Tab end a form's field (`options` position 6 'D'),
// F3 and F4 as the options say.
KeyOutcome FieldEndKey(const char* options, ScanCode scan) {
  switch (scan) {
    case kScanUp:
    case kScanDown:
    case kScanPgUp:
    case kScanPgDn:
      return options[6] == 'D' ? KeyOutcome::End(scan) : KeyOutcome::GoOn();
    default:
      return OptionalEndKey(options, scan);
  }
}

// The character keys below kKeySpace both kinds of plain field handle
// alike: Enter and Esc end it, Tab ends a form's field.
KeyOutcome FieldControlKey(const char* options, char32_t ch) {
  switch (ch) {
    case kKeyEnter:
    case kKeyEsc:
      return KeyOutcome::End(static_cast<int>(ch));
    case kKeyTab:
      return FormTabKey(options, kKeyTab);
    default:
      return KeyOutcome::GoOn();
  }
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
class FieldRun : public KeyLoop<FieldRun> {
 public:
  FieldRun(Session& s, int lastPos, char* descriptor, char* buffer)
      : s_(s), desc_(descriptor), buf_(buffer), last_(lastPos) {
    ReadFieldOptions(descriptor, options_);
    fill_ = VacatedFill(options_[3]);
  }

  // Fills or edits the field, then finishes it; returns the ending code.
  int Run() {
    int code = FillFromAutoInput() ? kKeyEnter : Edit();
    RightJustify();
    return code;
  }

 private:
  // Takes the start-up script's answer, cut to the field's capacity;
  // false when the field reads the keyboard instead.
  bool FillFromAutoInput() {
    std::string text;
    if (!TakeAutoInput(s_, options_[10] == 'M', &text)) return false;
    len_ = std::min(static_cast<int>(text.size()), last_ + 1);
    std::memcpy(buf_, text.data(), len_);
    buf_[len_] = 0;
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
    return ReadKeys(s_);
  }

  friend class KeyLoop<FieldRun>;

  // A deletion's state lasts for its key only.
  void AfterKey() {
    if (state_ == 'E') state_ = 'O';
  }

  // Each handler tells whether the key ends the field, and with which code.
  KeyOutcome HandleCharacter(char32_t ch) {
    if (ch >= kKeySpace) {
      // A character is taken as the byte of its glyph; a control character
      // and one the code page lacks are refused.
      const std::string bytes = TypedBytes(ch, TextEncoding::kCodePage437);
      if (bytes.empty()) return RefuseKey(s_);
      return Printable(bytes[0]);
    }
    if (ch == kKeyBackspace) return Backspace();
    return FieldControlKey(options_, ch);
  }

  KeyOutcome HandleExtended(ScanCode scan) {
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
      default:
        return FieldEndKey(options_, scan);
    }
  }

  // A character key: inserted or typed over.
  KeyOutcome Printable(char ch) {
    bool digitOrBlank = ch == ' ' || (ch >= '0' && ch <= '9');
    if (desc_[4] == 'I' && !digitOrBlank) return RefuseKey(s_);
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
    if (!JustifiesRight(desc_)) return;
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
class Utf8FieldRun : public KeyLoop<Utf8FieldRun> {
 public:
  Utf8FieldRun(Session& s, int lastPos, char* descriptor, char* buffer, int bufferSize)
      : s_(s), desc_(descriptor), buf_(buffer), last_(lastPos), cap_(bufferSize - 1) {
    ReadFieldOptions(descriptor, options_);
    fill_ = VacatedFill(options_[3]);
  }

  // Fills or edits the field, then finishes it; returns the ending code.
  int Run() {
    const int code = FillFromAutoInput() ? kKeyEnter : Edit();
    if (JustifiesRight(desc_) && columns_.Width() > last_ && len_ > 0 && buf_[len_ - 1] == ' ') {
      RightJustifyText(buf_, len_);
    }
    return code;
  }

 private:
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
    columns_.Clear();
    const std::string_view text = Text();
    for (int at = 0; at < len_;) {
      const int next = static_cast<int>(NextCharacterBoundary(text, at));
      columns_.Add(next - at, ShownCells(text.substr(at, next - at)));
      at = next;
    }
  }

  // The character the cursor stands on; past the text the count of them.
  int Current() const { return columns_.At(cur_); }

  // Takes the start-up script's answer, cut to the field; false when the
  // field reads the keyboard instead.
  bool FillFromAutoInput() {
    std::string text;
    if (!TakeAutoInput(s_, options_[10] == 'M', &text)) return false;
    SetText(text);
    return true;
  }

  // Sets the field up, then handles keys until one ends it.
  int Edit() {
    if (options_[1] == 'N') buf_[0] = 0;
    SetText(std::string_view(buf_, TextLength(buf_, cap_ + 1)));
    GetCursor(s_, &row_, &startCol_);
    Draw(0, ' ');
    return ReadKeys(s_);
  }

  friend class KeyLoop<Utf8FieldRun>;

  // A deletion's state lasts for its key only.
  void AfterKey() {
    if (state_ == 'E') state_ = 'O';
  }

  KeyOutcome HandleCharacter(char32_t ch) {
    if (ch >= kKeySpace) {
      // DEL and the separators are control characters here too.
      if (IsControlCharacter(ch)) return RefuseKey(s_);
      const std::string bytes = TypedBytes(ch, TextEncoding::kUtf8);
      if (bytes.empty()) return RefuseKey(s_);
      return Printable(ch, bytes);
    }
    if (ch == kKeyBackspace) return Backspace();
    return FieldControlKey(options_, ch);
  }

  KeyOutcome HandleExtended(ScanCode scan) {
    switch (scan) {
      case kScanLeft:
        cur_ = columns_.Left(cur_);
        return CursorMoved();
      case kScanRight:
        cur_ = columns_.Right(cur_, last_);
        return CursorMoved();
      case kScanHome:
        cur_ = 0;
        return CursorMoved();
      case kScanEnd:
        cur_ = columns_.End(cur_, last_);
        return CursorMoved();
      case kScanIns:
        state_ = state_ == 'I' ? 'E' : 'I';
        return KeyOutcome::GoOn();
      case kScanDel:
        return Delete();
      default:
        return FieldEndKey(options_, scan);
    }
  }

  // A character key: inserted, or typed over the character under the
  // cursor (`bytes` the typed character `ch` is kept as); a mark always
  // joins the character before it.
  KeyOutcome Printable(char32_t ch, const std::string& bytes) {
    const bool digitOrBlank = ch == U' ' || (ch >= U'0' && ch <= U'9');
    if (desc_[4] == 'I' && !digitOrBlank) return RefuseKey(s_);
    MoveBackToText();
    const int k = Current();
    const bool atEnd = k == columns_.Count();
    const int at = atEnd ? len_ : columns_[k].at;
    const bool over = state_ != 'I' && !atEnd && ScalarWidth(ch) > 0;
    std::string text(buf_, at);
    text += bytes;
    const int typedEnd = static_cast<int>(text.size());
    text.append(Text().substr(over ? at + columns_[k].size : at));
    // Inserting leaves the last cell free, as in a code page 437 field.
    const int room = state_ == 'I' ? last_ : last_ + 1;
    if (static_cast<int>(text.size()) > cap_ || FittingBytes(text, room) < text.size()) {
      return state_ == 'I' ? KeyOutcome::GoOn() : RefuseKey(s_);
    }
    const int oldWidth = columns_.Width();
    std::memcpy(buf_, text.data(), text.size());
    len_ = static_cast<int>(text.size());
    buf_[len_] = 0;
    Split();
    // The cursor goes behind the character the typed one is part of; a
    // field typed full keeps it on its last character.
    cur_ = columns_.ColumnBehind(typedEnd);
    if (cur_ > last_) cur_ = columns_[columns_.Count() - 1].col;
    Draw(oldWidth, ' ');
    return KeyOutcome::GoOn();
  }

  // Takes character k out of the text.
  void Remove(int k) {
    CutCharacter(buf_, &len_, columns_[k]);
    Split();
  }

  // Deletes the character before the cursor, or the last one of a full
  // field when the cursor stands on it.
  KeyOutcome Backspace() {
    MoveBackToText();
    if (cur_ > 0) {
      state_ = 'E';
      const int oldWidth = columns_.Width();
      const int k = Current();
      if (k == columns_.Count() - 1 && columns_.Width() > last_) {
        Remove(k);
      } else {
        cur_ = columns_[k - 1].col;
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
    if (cur_ >= columns_.Width()) return KeyOutcome::GoOn();
    const int oldWidth = columns_.Width();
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
    if (cur_ <= columns_.Width()) return;
    cur_ = columns_.Width();
    PlaceCursor();
  }

  void PlaceCursor() { SetCursor(s_, row_, startCol_ + cur_); }

  // Writes the text at the field's columns, then `fill` over the cells
  // the text took before (`oldWidth`) and no longer does, and puts the
  // cursor back.
  void Draw(int oldWidth, char fill) {
    SetCursor(s_, row_, startCol_);
    ShowText(s_, Text(), columns_.Width());
    for (int col = columns_.Width(); col < oldWidth; ++col) PutChar(s_, static_cast<uint8_t>(fill));
    PlaceCursor();
  }

  Session& s_;
  char* desc_;
  char options_[kOptionCount];
  char* buf_;
  int last_;
  int cap_;
  char fill_;
  CharacterColumns columns_;
  int len_ = 0;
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
