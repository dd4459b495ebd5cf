/*
 * Supplies script answers, typed bytes and key outcomes to the editors, and maps screen columns to
 * the bytes of a text. An editor fills CharacterColumns with Clear and then Add in text order
 * before it asks for positions. Left, Right and End expect a cursor at the start of a character or
 * past the text.
 */
#include "dialog/typed_text.h"

#include <algorithm>
#include <cstring>

#include "console/code_page.h"
#include "console/console.h"
#include "console/control_bytes.h"
#include "console/unicode.h"
#include "session.h"

namespace fich {
namespace {

// The C1 controls, never text.
constexpr char32_t kFirstC1 = 0x80;
constexpr char32_t kLastC1 = 0x9F;
// Where code page 437's letters, signs and graphics above ASCII begin.
constexpr int kFirstUpperByte = 128;
// The Unicode scalars: up to kLastScalar, the surrogates left out.
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kLastScalar = 0x10FFFF;

// Whether the script is over at its position or stands on a Ctrl-Z.
bool ScriptStops(const AutoInput& a) {
  return a.position >= a.length || a.buffer[a.position] == kKeyCtrlZ;
}

}  // namespace

bool TakeAutoInput(Session& s, bool takesAutoInput, std::string* text) {
  AutoInput& a = s.autoInput;
  if (!takesAutoInput || a.active != YesNo::kYes) return false;
  if (ScriptStops(a)) {
    a.active = YesNo::kNo;
    return false;
  }
  // The position stays on the NUL that ended an answer. If nothing else moves it, "AB" and a NUL
  // read from 0 give AB and stop at 2; the next call takes an empty text at 2, and the one after
  // fails here.
  if (a.position == a.lastFieldPosition) return false;
  // No key is read here: a loop of script answers must still end on a
  // termination signal.
  KeepDisplayCurrent(s);
  a.lastFieldPosition = a.position;
  text->clear();
  while (!ScriptStops(a) && a.buffer[a.position] != 0) {
    text->push_back(static_cast<char>(a.buffer[a.position]));
    ++a.position;
  }
  // What was collected before the end or Ctrl-Z is still delivered; only later fields turn to the
  // keyboard.
  if (ScriptStops(a)) a.active = YesNo::kNo;
  return true;
}

std::string TypedBytes(char32_t ch, TextEncoding encoding) {
  std::string bytes;
  if (ch <= kLastAsciiKey) {
    bytes.push_back(static_cast<char>(ch));
  } else if (ch >= kFirstC1 && ch <= kLastC1) {
    // No text.
  } else if (encoding == TextEncoding::kUtf8) {
    if (ch <= kLastScalar && (ch < kFirstSurrogate || ch > kLastSurrogate)) AppendUtf8(ch, &bytes);
  } else if (const int byte = Cp437ByteOf(ch); byte >= kFirstUpperByte) {
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

KeyOutcome RefuseKey(Session& s) {
  PutChar(s, kBell);
  return KeyOutcome::GoOn();
}

char VacatedFill(char option) { return option == 'D' ? '.' : option == 'L' ? '_' : ' '; }

KeyOutcome FormTabKey(const char* options, int code) {
  return options[6] == 'D' ? KeyOutcome::End(code) : KeyOutcome::GoOn();
}

KeyOutcome OptionalEndKey(const char* options, ScanCode scan) {
  switch (scan) {
    case kScanShiftTab:
      return FormTabKey(options, kScanShiftTab);
    case kScanF3:
      return options[13] == 'Y' ? KeyOutcome::End(kScanF3) : KeyOutcome::GoOn();
    case kScanF4:
      return options[14] == 'Y' ? KeyOutcome::End(kScanF4) : KeyOutcome::GoOn();
    default:
      return KeyOutcome::GoOn();
  }
}

void CharacterColumns::Clear() {
  pieces_.clear();
  width_ = 0;
  bytes_ = 0;
}

void CharacterColumns::Add(int size, int cells) {
  pieces_.push_back(Piece{bytes_, size, width_, cells});
  bytes_ += size;
  width_ += cells;
}

// Pieces lie in column order, so the first one ending beyond `col` covers it: with widths 1, 2, 1,
// column 2 gives piece 1.
int CharacterColumns::At(int col) const {
  for (int k = 0; k < Count(); ++k) {
    if (pieces_[k].col + pieces_[k].cells > col) return k;
  }
  return Count();
}

int CharacterColumns::ByteAt(int col) const {
  const int k = At(col);
  return k < Count() ? pieces_[k].at : bytes_;
}

int CharacterColumns::ColumnBehind(int end) const {
  for (const Piece& p : pieces_) {
    if (p.at + p.size >= end) return p.col + p.cells;
  }
  return width_;
}

int CharacterColumns::Left(int cur) const {
  if (cur > width_) return width_;
  // At(width_) is Count(), so from the text's end this is the last character. From a character's
  // start above 0 there is one before it, which keeps the index from going negative.
  if (cur > 0) return pieces_[At(cur) - 1].col;
  return cur;
}

int CharacterColumns::Right(int cur, int last) const {
  if (cur < width_) {
    const Piece& p = pieces_[At(cur)];
    return p.col + p.cells <= last ? p.col + p.cells : cur;
  }
  return cur < last ? cur + 1 : cur;
}

int CharacterColumns::End(int cur, int last) const {
  const int end = std::min(width_, last);
  if (cur >= end) return cur;
  // The character covering `last` may start before it: a wide one on columns 4 and 5 with `last` 5
  // gives 4.
  return end < width_ ? pieces_[At(end)].col : end;
}

void CutCharacter(char* text, int* length, const CharacterColumns::Piece& piece) {
  // The extra byte moves the NUL along. The column map is not touched, so the offsets of later
  // pieces no longer fit until it is rebuilt.
  std::memmove(text + piece.at, text + piece.at + piece.size, *length - piece.at - piece.size + 1);
  *length -= piece.size;
}

}  // namespace fich
