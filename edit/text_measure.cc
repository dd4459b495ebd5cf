/*
 * Turns byte positions of a text into screen columns and back for both encodings. Code page 437
 * takes direct arithmetic, since byte and column are the same number there; UTF-8 walks from the
 * start, Next finding where a character ends and Columns its width, so its cost grows with the
 * text.
 */
#include "edit/text_measure.h"

#include <algorithm>

#include "console/unicode.h"

namespace fich {

int TextMeasure::Next(std::string_view text, int at) const {
  if (!Utf8()) return at + 1;
  return static_cast<int>(NextCharacterBoundary(text, static_cast<size_t>(at)));
}

int TextMeasure::Columns(std::string_view text, int at, int next) const {
  if (!Utf8()) return next - at;
  // A character of no width (a mark with no base) still takes a cell on
  // the screen.
  return std::max(1, CharacterWidth(text.substr(at, next - at)));
}

int TextColumns(const TextMeasure& measure, std::string_view text) {
  if (!measure.Utf8()) return static_cast<int>(text.size());
  int columns = 0;
  for (int at = 0; at < static_cast<int>(text.size());) {
    const int next = measure.Next(text, at);
    columns += measure.Columns(text, at, next);
    at = next;
  }
  return columns;
}

int ByteAtColumn(const TextMeasure& measure, std::string_view text, int column) {
  const int size = static_cast<int>(text.size());
  if (!measure.Utf8()) return std::clamp(column, 0, size);
  int col = 0;
  int at = 0;
  while (at < size) {
    const int next = measure.Next(text, at);
    col += measure.Columns(text, at, next);
    // `col` is now the column after this character, so passing `column` means it covers it. With a
    // one-column character, then a wide one, column 2 gives byte 1, the wide one's start.
    if (col > column) return at;
    at = next;
  }
  return size;
}

int ColumnAtByte(const TextMeasure& measure, std::string_view text, int at) {
  return TextColumns(measure, text.substr(0, std::min<size_t>(at, text.size())));
}

int FittingBytes(const TextMeasure& measure, std::string_view text, int columns) {
  const int size = static_cast<int>(text.size());
  if (!measure.Utf8()) return std::clamp(columns, 0, size);
  int col = 0;
  int at = 0;
  while (at < size) {
    const int next = measure.Next(text, at);
    col += measure.Columns(text, at, next);
    // A wide character that would straddle the limit is left out whole, so the result may fill one
    // column less than allowed.
    if (col > columns) break;
    at = next;
  }
  return at;
}

int LastBlankUpTo(const TextMeasure& measure, std::string_view text, int column) {
  const int size = static_cast<int>(text.size());
  if (!measure.Utf8()) {
    // A negative column or an empty text skips the loop and gives -1.
    for (int s = std::min(column, size - 1); s >= 0; --s) {
      if (text[s] == ' ') return s;
    }
    return -1;
  }
  int found = -1;
  int col = 0;
  for (int at = 0; at < size && col <= column;) {
    const int next = measure.Next(text, at);
    // A blank carrying a combining mark is longer than one byte and does not count as a blank.
    if (next == at + 1 && text[at] == ' ') found = at;
    col += measure.Columns(text, at, next);
    at = next;
  }
  return found;
}

}  // namespace fich
