#include "dialog/typed_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace fich {
namespace {

// Each encoding keeps what its text can show and nothing else.
TEST(TypedTextTest, TypedCharacterBytesByEncoding) {
  struct Case {
    char32_t ch;
    std::string cp437;
    std::string utf8;
  } cases[] = {
      {U'a', "a", "a"},
      {0x7F, "\x7F", "\x7F"},           // DEL is ASCII
      {0x85, "", ""},                   // a C1 control
      {U'\u00E9', "\x82", "\xC3\xA9"},  // in both
      {U'\u20AC', "", "\xE2\x82\xAC"},  // not in code page 437
      {U'\u2028', "", "\xE2\x80\xA8"},  // a separator
      {0xD800, "", ""},                 // a surrogate
      {0x110000, "", ""},               // past Unicode
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypedBytes(c.ch, TextEncoding::kCodePage437), c.cp437)
        << std::hex << static_cast<uint32_t>(c.ch);
    EXPECT_EQ(TypedBytes(c.ch, TextEncoding::kUtf8), c.utf8)
        << std::hex << static_cast<uint32_t>(c.ch);
  }
}

// "a", a wide character, "b": columns 0, 1-2, 3, the line's last column 5.
TEST(TypedTextTest, CursorMovesOverAWideCharacter) {
  CharacterColumns c;
  c.Add(1, 1);
  c.Add(3, 2);
  c.Add(1, 1);
  EXPECT_EQ(c.Width(), 4);
  EXPECT_EQ(c.Bytes(), 5);
  EXPECT_EQ(c.At(2), 1);
  EXPECT_EQ(c.At(4), 3);
  EXPECT_EQ(c.ByteAt(2), 1);
  EXPECT_EQ(c.ByteAt(9), 5);
  EXPECT_EQ(c.ColumnBehind(2), 3);
  EXPECT_EQ(c.ColumnBehind(6), 4);
  EXPECT_EQ(c.Left(3), 1);
  EXPECT_EQ(c.Left(5), 4);
  EXPECT_EQ(c.Left(0), 0);
  EXPECT_EQ(c.Right(1, 5), 3);
  EXPECT_EQ(c.Right(4, 5), 5);
  EXPECT_EQ(c.Right(5, 5), 5);
  // A character that would end past the last column is not stepped over.
  EXPECT_EQ(c.Right(1, 2), 1);
  EXPECT_EQ(c.End(0, 5), 4);
  // The last column inside the wide character: End stops on its start.
  EXPECT_EQ(c.End(0, 2), 1);
  EXPECT_EQ(c.End(5, 5), 5);
}

}  // namespace
}  // namespace fich
