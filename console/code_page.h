// Code page 437: the PC's character set, as Unicode text.
#pragma once

#include <cstdint>

namespace fich {

// The UTF-8 spelling of the glyph that code page 437 shows for `byte`.
// 0 reads as a blank; 1-31 and 127 are the PC's graphic glyphs.
const char* Cp437Utf8(uint8_t byte);

// The Unicode code point of the glyph for `byte` (0 gives a blank).
char32_t Cp437CodePoint(uint8_t byte);

// The code page 437 byte whose glyph is `cp`, or -1 when it has none:
// ASCII as itself, then 128-255, then the graphic glyphs of 1-31 and 127.
int Cp437ByteOf(char32_t cp);

}  // namespace fich
