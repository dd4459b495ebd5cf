// Record text between the two encodings of card files: code page 437 bytes
// as UTF-8 and back, record text cut to a record length without cutting a
// character, and the count of characters the code page lacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console_state.h"

namespace fich {

struct Session;

// Appends code page 437 record bytes `bytes` as UTF-8 to `out`: bytes
// below 128 as they are (ASCII, and the control bytes that end lines and
// make the margin prefix), the others as their glyphs.
void AppendCp437RecordAsUtf8(std::string_view bytes, std::string* out);

// Appends UTF-8 record text `utf8` as code page 437 bytes to `out`,
// composed first (e with a combining acute becomes é's byte): ASCII as
// itself, every other character as the byte whose glyph it is, and '?' for
// one the code page lacks, for a glyph of a control byte and for a byte
// that is no UTF-8. Returns the characters so replaced.
int64_t AppendUtf8RecordAsCp437(std::string_view utf8, std::string* out);

// The longest start of UTF-8 text `utf8` of at most `limit` bytes that
// ends where a whole character (a base with its marks) does; where no
// whole character fits, the longest that ends where a scalar does.
size_t Utf8FitLength(std::string_view utf8, size_t limit);

// What converting one record did.
struct ConvertedRecord {
  bool cut = false;      // its text was longer than the target's records
  int64_t replaced = 0;  // characters that became '?'
};

// Whether records go from a file in `from` to one in `to` as they are
// stored: the same encoding, code page 437 (which cuts a long record at any
// byte).
inline bool CopiedAsStored(TextEncoding from, TextEncoding to) {
  return from == to && to == TextEncoding::kCodePage437;
}

// Writes the record text `text` (its stored bytes up to the NUL), spelt in
// `from`, into `out` as a record of `to` of `length` bytes: converted,
// cut to `length` bytes (a UTF-8 record at a whole character) and
// followed by zero bytes up to `length`.
ConvertedRecord ConvertRecordText(std::string_view text, TextEncoding from, TextEncoding to,
                                  int length, char* out);

// Shows, with the Enter wait, how many characters had no code page 437
// byte ("3 characters had no code page 437 byte and became ?  "; "1
// character ..."): on row 2 as the transfers' closing messages, or on row 1
// with the prompt on row 2 when the count is too long for that. Nothing
// when `replaced` is 0.
void TellReplacedCharacters(Session& s, int64_t replaced);

}  // namespace fich
