// Record text as UTF-8 for the world outside the screen: the code page 437
// bytes of records written as their glyphs and read back, JSON strings,
// and the one-object-a-line JSON of exported records. Pure: no session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fich {

// Appends the UTF-8 glyph of each byte of `bytes` (code page 437, as the
// screen draws it) to `out`; tab, line feed and carriage return stay the
// control characters they are. `bytes` holds no zero byte.
void AppendCp437AsUtf8(std::string_view bytes, std::string* out);

// As AppendCp437AsUtf8, but every control character (bytes 1 to 31, and
// 127) stays the character it is, as a JSON string escapes it.
void AppendCp437AsUtf8KeepingControls(std::string_view bytes, std::string* out);

// What UTF-8 decoding does with a character code page 437 has no byte for.
enum class Unmapped { kQuestionMark, kRefuse };

// Decodes the UTF-8 text `utf8` into code page 437 bytes appended to
// `out`: ASCII as itself, every other character as the byte whose glyph
// it is. A character without such a byte, or a malformed sequence,
// becomes '?' (kQuestionMark) or makes the call fail (kRefuse). False on
// failure, `out` then holding the bytes before it.
bool DecodeUtf8ToCp437(std::string_view utf8, Unmapped unmapped, std::string* out);

// The length of the start of `utf8` that leaves out only a character cut
// short by the end (at most its first 3 bytes): decoding that start, and
// then the rest with the text that follows it, gives what decoding the
// whole text at once gives. For text read in blocks.
size_t Utf8WholeCharacters(std::string_view utf8);

// Appends `utf8` to `out` as a JSON string, quotes included: '"', '\\' and
// the control characters escaped.
void AppendJsonString(std::string_view utf8, std::string* out);

// One line of exported records: {"file": ..., "record": N, "text": ...}.
struct JsonRecord {
  std::string file;
  int64_t record = 0;
  std::string text;  // UTF-8, as the line spells it
};

// Reads one JSON object from `line` (blanks around it allowed) whose
// members "text" (a string, required), "file" (a string) and "record" (an
// integer) fill `record`; other members of any plain value (string,
// number, true, false, null) are skipped. False with a short reason in
// *error when the line is no such object.
bool ParseJsonRecord(std::string_view line, JsonRecord* record, std::string* error);

}  // namespace fich
