/*
 * Checks record conversion between code page 437 and UTF-8 through tables of literal byte strings,
 * each row run under a trace that names it. The first test feeds the output of one direction into
 * the other, the second covers input the code page cannot hold, and the third runs whole records
 * through conversion, cutting and zero filling. No session or file is needed, since these
 * functions work on memory alone.
 */
#include "storage/text_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace fich {
namespace {

TEST(TextConversionTest, Cp437RecordsBecomeUtf8AndBack) {
  struct Case {
    const char* name;
    std::string cp437;
    std::string utf8;
  };
  // Control bytes (line ends, the margin prefix) stay as they are.
  const Case cases[] = {
      {"ASCII and line ends", "one\r\ntwo", "one\r\ntwo"},
      {"a margin prefix", "\x05\x01\x30text", "\x05\x01\x30text"},
      {"accented letters", "caf\x82 M\x81ller \xE1", "caf\xC3\xA9 M\xC3\xBCller \xC3\x9F"},
      {"Greek and a box line", "\xE0\xE1\xE2 \xC4", "\xCE\xB1\xC3\x9F\xCE\x93 \xE2\x94\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string utf8;
    AppendCp437RecordAsUtf8(c.cp437, &utf8);
    EXPECT_EQ(utf8, c.utf8);
    std::string back;
    // Reads back the text just made, so a zero count and equal bytes together show that the round
    // trip lost nothing.
    EXPECT_EQ(AppendUtf8RecordAsCp437(utf8, &back), 0);
    EXPECT_EQ(back, c.cp437);
  }
}

TEST(TextConversionTest, Utf8BecomesCp437ComposedWithTheReplacementsCounted) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp437;
    // Counted per character, not per byte: the six bytes of the two Japanese characters give 2.
    // Bytes that are no UTF-8 count one each.
    int64_t replaced;
  };
  const Case cases[] = {
      {"precomposed", "Z\xC3\xB6\x6C\x6C", "Z\x94ll", 0},
      {"e and a combining acute", "cafe\xCC\x81", "caf\x82", 0},
      {"Greek with letters the code page lacks", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
       "????\xEB\xE0", 4},
      {"Japanese", "\xE6\x9D\xB1\xE4\xBA\xAC", "??", 2},
      {"a combining mark with no composed form", "q\xCC\x81", "q?", 1},
      {"a glyph of a control byte", "\xE2\x97\x99 end", "? end", 1},
      {"bytes that are no UTF-8", "a\xFF\xC3", "a??", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_EQ(AppendUtf8RecordAsCp437(c.utf8, &out), c.replaced);
    EXPECT_EQ(out, c.cp437);
  }
}

TEST(TextConversionTest, RecordsAreCutAtWholeCharacters) {
  const std::string e = "\xC3\xA9";         // é
  const std::string eAcute = "e\xCC\x81";   // e and a combining acute
  const std::string wide = "\xE6\x9D\xB1";  // 東
  struct Case {
    const char* name;
    std::string text;
    TextEncoding from, to;
    int length;
    std::string record;  // without its zero bytes
    bool cut;
    int64_t replaced;
  };
  constexpr TextEncoding k437 = TextEncoding::kCodePage437;
  constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
  // In the 437 to UTF-8 row, three bytes grow to six; the limit of 5 falls inside the third
  // character, so 4 bytes stay and one zero byte follows.
  const Case cases[] = {
      {"fits", "caf" + e, kUtf8, kUtf8, 32, "caf" + e, false, 0},
      {"a two-byte character at the edge", "abc" + e, kUtf8, kUtf8, 4, "abc", true, 0},
      {"a base and its mark stay together", "ab" + eAcute, kUtf8, kUtf8, 4, "ab", true, 0},
      {"three-byte characters", wide + wide, kUtf8, kUtf8, 5, wide, true, 0},
      {"code page 437 grows as UTF-8", std::string(3, '\x82'), k437, kUtf8, 5, e + e, true, 0},
      {"UTF-8 shrinks as code page 437", e + e + e, kUtf8, k437, 3, "\x82\x82\x82", false, 0},
      {"converted, then cut", wide + "abc", kUtf8, k437, 2, "?a", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with a nonzero byte, so that a tail left unwritten fails the comparison below.
    std::string out(c.length, 'x');
    const ConvertedRecord made = ConvertRecordText(c.text, c.from, c.to, c.length, out.data());
    EXPECT_EQ(out, c.record + std::string(c.length - c.record.size(), '\0'));
    EXPECT_EQ(made.cut, c.cut);
    // Replacements are counted over the whole text before the cut, so the count may include
    // characters the record no longer holds.
    EXPECT_EQ(made.replaced, c.replaced);
  }
  // A character longer than the room is cut between its scalars.
  EXPECT_EQ(Utf8FitLength("e\xCC\x81\xCC\x81", 3), 3u);
}

}  // namespace
}  // namespace fich
