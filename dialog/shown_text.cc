/*
 * Puts UTF-8 text on the screen one whole character at a time and measures it in cells. ShowText
 * and FittingBytes cut at the same boundaries and count with ShownCells, which relies on Printable
 * just as ShowCharacter does, so measuring and drawing follow one rule.
 */
#include "dialog/shown_text.h"

#include <algorithm>

#include "console/console.h"
#include "console/unicode.h"
#include "session.h"

namespace fich {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Whether `character` is valid UTF-8 whose first scalar is no control
// character: it is written as it is.
bool Printable(std::string_view character) {
  // The decoded status speaks for the first scalar only; IsValidUtf8 covers the marks behind it.
  const Utf8Scalar first = DecodeUtf8(character);
  return first.status == Utf8Status::kValid && !IsControlCharacter(first.scalar) &&
         IsValidUtf8(character);
}

}  // namespace

bool IsControlCharacter(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || ch == 0x2028 || ch == 0x2029;
}

int ShownCells(std::string_view character) {
  if (!Printable(character)) return 1;
  return std::max(1, CharacterWidth(character));
}

int ShowCharacter(Session& s, std::string_view character, uint8_t attr) {
  if (character.empty()) return 0;
  if (Printable(character)) return WriteCharacter(s, character, attr);
  const uint8_t byte = static_cast<uint8_t>(character[0]);
  if (character.size() == 1 && (byte < 0x20 || byte == 0x7F)) {
    WriteCells(s, 1, byte, attr);
    return 1;
  }
  return WriteCharacter(s, kReplacement, attr);
}

size_t FittingBytes(std::string_view utf8, int maxCells) {
  size_t at = 0;
  int cells = 0;
  while (at < utf8.size()) {
    const size_t next = NextCharacterBoundary(utf8, at);
    // The cells are added before the test, so a character crossing the limit is left out whole:
    // two wide characters with a limit of 3 give the bytes of the first.
    cells += ShownCells(utf8.substr(at, next - at));
    if (cells > maxCells) break;
    at = next;
  }
  return at;
}

int ShowText(Session& s, std::string_view utf8, int maxCells) {
  int row, col;
  GetCursor(s, &row, &col);
  maxCells = std::min(maxCells, kScreenCols - col);
  const uint8_t attr = static_cast<uint8_t>(ReadCell(s) >> 8);
  int cells = 0;
  for (size_t at = 0; at < utf8.size();) {
    const size_t next = NextCharacterBoundary(utf8, at);
    const std::string_view character = utf8.substr(at, next - at);
    if (cells + ShownCells(character) > maxCells) break;
    const int taken = ShowCharacter(s, character, attr);
    if (taken == 0) break;
    cells += taken;
    // ShowCharacter leaves the cursor in place, so it is moved here before the next character is
    // written.
    SetCursor(s, row, col + cells);
    at = next;
  }
  return cells;
}

}  // namespace fich
