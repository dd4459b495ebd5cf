#include "console/text_codec.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace fich {
namespace {

std::string AsUtf8(const std::string& bytes) {
  std::string out;
  AppendCp437AsUtf8(bytes, &out);
  return out;
}

TEST(TextCodecTest, EveryTextByteComesBackFromItsGlyph) {
  // Bytes 1-255: what an exported record can hold. Each is written as one
  // character no other byte is written as, and reads back as itself.
  std::set<std::string> seen;
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string glyph = AsUtf8(byte);
    EXPECT_TRUE(seen.insert(glyph).second) << b;
    std::string back;
    ASSERT_TRUE(DecodeUtf8ToCp437(glyph, Unmapped::kRefuse, &back)) << b;
    EXPECT_EQ(back, byte) << b;
  }
}

TEST(TextCodecTest, GlyphsOfRecordBytes) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"caf\x82", "café"},
      {"a\r\nb\tc", "a\r\nb\tc"},  // line ends and tabs stay as they are
      {"\x05\x01\x30", "♣☺0"},     // the margin prefix as glyphs
      {"\x7f\xe1\xff", "⌂ß\u00a0"},
  };
  for (const Case& c : cases) EXPECT_EQ(AsUtf8(c.bytes), c.utf8) << c.utf8;
}

TEST(TextCodecTest, DecodingWhatHasNoByte) {
  struct Case {
    std::string utf8;
    std::string lenient;  // '?' for what has no byte
    bool strict;          // whether kRefuse takes it
  };
  const Case cases[] = {
      {"Müller", "M\x81ller", true},
      {"€5", "?5", false},             // no euro sign in code page 437
      {"a\xC3", "a?", false},          // cut short
      {"\xC0\xAF", "??", false},       // an overlong '/'
      {"\xED\xA0\x80", "???", false},  // a surrogate
      {"\xF0\x9F\x98\x80!", "?!", false},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(DecodeUtf8ToCp437(c.utf8, Unmapped::kQuestionMark, &out));
    EXPECT_EQ(out, c.lenient) << c.utf8;
    out.clear();
    EXPECT_EQ(DecodeUtf8ToCp437(c.utf8, Unmapped::kRefuse, &out), c.strict) << c.utf8;
  }
}

TEST(TextCodecTest, TextDecodedInBlocksDecodesAsAWhole) {
  // Where a block may end: before a character its end cuts short, never
  // inside a malformed run that the whole text skips byte by byte.
  struct Case {
    std::string utf8;
    size_t whole;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"ab\xC3", 2},
      {"ab\xC3\xA9", 4},
      {"a\xE2\x82", 1},
      {"a\xE2\x82\xAC", 4},
      {"a\xF0\x9F\x98", 1},
      {"\xF0\x9F\x98\x80", 4},
      {"a\x82\x82\x82", 4},  // continuation bytes alone: each a '?'
      {"a\xFF", 2},
      {"\xC3"
       "a",
       2},  // a lead without its continuation is done
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8WholeCharacters(c.utf8), c.whole) << c.utf8;

  // Any bytes, cut into blocks anywhere, decode as the whole does.
  const char pieces[] = {'a', '\xC3', '\xA9', '\xE2', '\x82', '\xAC', '\xF0', '\x9F', '\xFF'};
  uint32_t random = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = static_cast<int>(random % 12);
    for (int i = 0; i < length; ++i) {
      random = random * 1103515245 + 12345;
      text.push_back(pieces[(random >> 16) % sizeof pieces]);
    }
    std::string whole;
    DecodeUtf8ToCp437(text, Unmapped::kQuestionMark, &whole);
    for (size_t block = 1; block <= 4; ++block) {
      std::string blocks;
      std::string left;
      for (size_t at = 0; at < text.size(); at += block) {
        left += text.substr(at, block);
        const size_t done = Utf8WholeCharacters(left);
        DecodeUtf8ToCp437(std::string_view(left).substr(0, done), Unmapped::kQuestionMark, &blocks);
        left.erase(0, done);
      }
      DecodeUtf8ToCp437(left, Unmapped::kQuestionMark, &blocks);
      EXPECT_EQ(blocks, whole) << text << " in blocks of " << block;
    }
    random = random * 1103515245 + 12345;
  }
}

TEST(TextCodecTest, JsonStringsRoundTrip) {
  const std::string texts[] = {"plain", "quote \" and \\ back", "\r\n\t\x01\x1f\x7f", "café ♣"};
  for (const std::string& text : texts) {
    std::string line = "{\"text\":";
    AppendJsonString(text, &line);
    line += "}";
    JsonRecord r;
    std::string error;
    ASSERT_TRUE(ParseJsonRecord(line, &r, &error)) << line << ": " << error;
    EXPECT_EQ(r.text, text);
  }
  std::string quoted;
  AppendJsonString("a\"\n\x01", &quoted);
  EXPECT_EQ(quoted, "\"a\\\"\\n\\u0001\"");
}

TEST(TextCodecTest, JsonRecordLines) {
  struct Case {
    const char* line;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {R"({"file":"a.fic","record":12,"text":"hi"})", true, "hi"},
      {R"(  { "text" : "x" , "extra": [1] } )", false, ""},  // no nested values
      {R"({"extra":null,"n":-1.5e3,"t":true,"text":"\u00e9\ud83d\ude00"})", true, "é😀"},
      {R"({"record":1})", false, ""},
      {R"({"text":5})", false, ""},
      {R"({"text":"a"} x)", false, ""},
      {R"({"text":"a)", false, ""},
      {R"({"text":"\q"})", false, ""},
      {R"({"text":"\ud800"})", false, ""},
      {"{\"text\":\"tab\there\"}", false, ""},  // a raw control character
      {R"({"record":1.5,"text":"a"})", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    JsonRecord r;
    std::string error;
    EXPECT_EQ(ParseJsonRecord(c.line, &r, &error), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(r.text, c.text) << c.line;
    } else {
      EXPECT_FALSE(error.empty()) << c.line;
    }
  }
  JsonRecord r;
  std::string error;
  ASSERT_TRUE(ParseJsonRecord(R"({"file":"a.fic","record":12,"text":""})", &r, &error));
  EXPECT_EQ(r.file, "a.fic");
  EXPECT_EQ(r.record, 12);
}

}  // namespace
}  // namespace fich
