// How the editor measures a record's text: where each character ends and
// how many columns it takes. A code page 437 record has one byte a
// character, one column each; a UTF-8 record has whole characters (a base
// with its combining marks), each as wide as it is shown (a wide character
// two columns, every other one, a lone mark included, one). Pure: no
// session.
#pragma once

#include <string_view>

#include "console/console_state.h"

namespace fich {

struct TextMeasure {
  TextEncoding encoding = TextEncoding::kCodePage437;

  bool Utf8() const { return encoding == TextEncoding::kUtf8; }
  // Where the character that starts at byte `at` (less than text.size())
  // of `text` ends.
  int Next(std::string_view text, int at) const;
  // The columns of the character text[at..next).
  int Columns(std::string_view text, int at, int next) const;
};

// The columns of the characters of `text`.
int TextColumns(const TextMeasure& measure, std::string_view text);

// The byte where the character on column `column` of `text` starts (the
// start of a wide character that covers it); text.size() when the text
// ends before the column.
int ByteAtColumn(const TextMeasure& measure, std::string_view text, int column);

// The column on which the character at byte `at` (a character boundary)
// of `text` starts.
int ColumnAtByte(const TextMeasure& measure, std::string_view text, int at);

// The bytes of the longest run of whole characters from the start of
// `text` that takes at most `columns` columns.
int FittingBytes(const TextMeasure& measure, std::string_view text, int columns);

// The byte of the last blank of `text` that stands on column `column` or
// before it; -1 when there is none.
int LastBlankUpTo(const TextMeasure& measure, std::string_view text, int column);

}  // namespace fich
