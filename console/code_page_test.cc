/*
 * Checks the two code page 437 lookups against fixed code points for chosen bytes, and against
 * each other over bytes 1 to 255. The expected UTF-8 text is built here from the code point, so a
 * disagreement between the two lookups shows up as a failure.
 */
#include "console/code_page.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace fich {
namespace {

// Code points in a UTF-8 string.
int CodePoints(const std::string& text) {
  int n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so E2 94 82 counts as one code
  // point.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The UTF-8 encoding of `cp`, a code point below U+10000.
std::string Utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Three bytes carry 4, 6 and 6 bits: U+2502 becomes E2 94 82.
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

struct GlyphCase {
  uint8_t byte;
  char32_t codePoint;
};

TEST(CodePageTest, Glyphs) {
  const GlyphCase cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x11, U'\u25C4'}, {0x19, U'\u2193'}, {0x41, U'A'},
      {0x7F, U'\u2302'}, {0xAE, U'\u00AB'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDA, U'\u250C'}, {0xD9, U'\u2518'}, {0xFF, U'\u00A0'},
  };
  for (const GlyphCase& c : cases) {
    EXPECT_EQ(Cp437CodePoint(c.byte), c.codePoint) << "byte " << int(c.byte);
    EXPECT_EQ(Cp437Utf8(c.byte), Utf8(c.codePoint)) << "byte " << int(c.byte);
  }
}

TEST(CodePageTest, EveryByteIsOneDistinctGlyph) {
  std::set<std::string> seen;
  // Byte 0 is left out because it shows the same blank as byte 32 and would fail the distinctness
  // check.
  for (int b = 1; b < 256; ++b) {
    const std::string glyph = Cp437Utf8(static_cast<uint8_t>(b));
    EXPECT_EQ(CodePoints(glyph), 1) << "byte " << b;
    EXPECT_EQ(glyph, Utf8(Cp437CodePoint(static_cast<uint8_t>(b)))) << "byte " << b;
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << b;
  }
}

}  // namespace
}  // namespace fich
