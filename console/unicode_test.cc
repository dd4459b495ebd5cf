/*
 * Checks the decoder, encoder, validity, width, boundary, folding and composition functions
 * against tables of inputs and expected results. Every test builds its own table and loops over
 * it, so the tests share no state and can run in any order. Rows are compared with EXPECT macros,
 * which let the loop go on after a mismatch. A literal is split where the next letter, such as A
 * or e, would otherwise be read as one more digit of a hex escape.
 */
#include "console/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fich {
namespace {

TEST(UnicodeTest, DecodesOneScalarAndTellsCutFromInvalid) {
  struct Case {
    // Built from a plain literal, which ends at the first NUL; a row with a NUL byte in it would
    // need an explicit length.
    std::string bytes;
    Utf8Status status;
    char32_t scalar;
    size_t length;
  };
  // 東 shows the arithmetic: lead 0xE6 leaves 6, 0x9D makes it 0x19D and 0xB1 makes it 0x6771.
  // Bytes are judged in order, so E0 80 is invalid at its second byte, which is below 0xA0, though
  // the third is missing too; E6 9D passes that check and counts as cut, with length 2.
  const Case cases[] = {
      {"A", Utf8Status::kValid, U'A', 1},
      {"Az", Utf8Status::kValid, U'A', 1},
      {"\xC3\xA9", Utf8Status::kValid, U'é', 2},
      {"\xC3\x9F", Utf8Status::kValid, U'ß', 2},
      {"\xCE\xA9", Utf8Status::kValid, U'Ω', 2},
      {"\xD0\x96", Utf8Status::kValid, U'Ж', 2},
      {"\xC5\x82", Utf8Status::kValid, U'ł', 2},
      {"\xE6\x9D\xB1", Utf8Status::kValid, U'東', 3},
      {"\xEF\xBC\xA1", Utf8Status::kValid, U'Ａ', 3},
      {"\xF0\x9F\x98\x80", Utf8Status::kValid, U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", Utf8Status::kValid, U'\U0010FFFF', 4},
      // Cut short by the end: a valid start, more bytes to come.
      {"\xC3", Utf8Status::kCut, 0, 1},
      {"\xE6\x9D", Utf8Status::kCut, 0, 2},
      {"\xF0\x9F\x98", Utf8Status::kCut, 0, 3},
      {"\xF0", Utf8Status::kCut, 0, 1},
      // Invalid: the first byte alone.
      {"\x80", Utf8Status::kInvalid, 0, 1},
      {"\xBF\x80", Utf8Status::kInvalid, 0, 1},
      {"\xFF", Utf8Status::kInvalid, 0, 1},
      {"\xC3"
       "A",
       Utf8Status::kInvalid, 0, 1},
      {"\xE6\x9D"
       "A",
       Utf8Status::kInvalid, 0, 1},
      {"\xC0\xAF", Utf8Status::kInvalid, 0, 1},          // overlong '/'
      {"\xC1", Utf8Status::kInvalid, 0, 1},              // never a lead, even cut
      {"\xE0\x80", Utf8Status::kInvalid, 0, 1},          // overlong, though short
      {"\xED\xA0\x80", Utf8Status::kInvalid, 0, 1},      // a surrogate
      {"\xF0\x8F\xBF\xBF", Utf8Status::kInvalid, 0, 1},  // overlong
      {"\xF4\x90\x80\x80", Utf8Status::kInvalid, 0, 1},  // past U+10FFFF
      {"\xF5\x80", Utf8Status::kInvalid, 0, 1},
  };
  for (const Case& c : cases) {
    const Utf8Scalar got = DecodeUtf8(c.bytes);
    EXPECT_EQ(got.status, c.status) << c.bytes;
    // Compared for failed decodes as well: bits gathered before the failure must not leak out, so
    // the scalar has to be 0 there.
    EXPECT_EQ(got.scalar, c.scalar) << c.bytes;
    EXPECT_EQ(got.length, c.length) << c.bytes;
  }
}

TEST(UnicodeTest, EncodesEveryLengthAndDecodesItBack) {
  struct Case {
    char32_t scalar;
    std::string utf8;
  };
  // The rows sit on the edges where the encoded length changes: U+0080 and U+07FF are the first
  // and last of two bytes, U+0800 the first of three, U+10000 the first of four. U+D7FF and U+E000
  // enclose the surrogates. For U+07FF the lead is 0xC0 | 0x1F = 0xDF and the second byte 0x80 |
  // 0x3F = 0xBF.
  const Case cases[] = {
      {U'\x01', "\x01"},
      {U'~', "~"},
      {U'\x80', "\xC2\x80"},
      {U'ő', "\xC5\x91"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'\uD7FF', "\xED\x9F\xBF"},
      {U'\uE000', "\xEE\x80\x80"},
      {U'\uFFFD', "\xEF\xBF\xBD"},
      {U'\U00010000', "\xF0\x90\x80\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    // Starting from a non-empty string shows that the encoder appends and leaves what was there.
    std::string out = "x";
    AppendUtf8(c.scalar, &out);
    // The cast makes a failure print the code point as a number.
    EXPECT_EQ(out, "x" + c.utf8) << static_cast<uint32_t>(c.scalar);
    // Decodes the expected bytes, not `out`, which starts with the x; a wrong encoding therefore
    // can't disturb the check of the decoder.
    const Utf8Scalar back = DecodeUtf8(c.utf8);
    EXPECT_EQ(back.status, Utf8Status::kValid);
    EXPECT_EQ(back.scalar, c.scalar);
    EXPECT_EQ(back.length, c.utf8.size());
  }
}

TEST(UnicodeTest, TellsValidText) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // Any status but kValid makes the text invalid, a cut one included. That is how "caf\xE9" fails:
  // 0xE9 is a proper lead for three bytes, but the text ends right after it. The empty text is
  // valid because the loop never finds a bad scalar.
  const Case cases[] = {
      {"", true},
      {"plain ASCII\ttext\n", true},
      {"M\xC3\xBCnchen", true},
      {"Mu\xCC\x88nchen", true},
      {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1", true},
      {"\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80", true},
      {"caf\xE9", false},  // code page bytes, not UTF-8
      {"M\xC3", false},    // cut at the end
      {"\xED\xB0\x80", false},
      {"ok\xC3\xA9\xFE", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(UnicodeTest, ScalarWidths) {
  struct Case {
    char32_t scalar;
    int width;
  };
  // Printable ASCII gets its 1 without asking utf8proc. U+0001 and U+007F depend on the check for
  // control characters, since utf8proc itself would give them 0. The other widths come from
  // utf8proc's table.
  const Case cases[] = {
      {U'a', 1},          {U' ', 1},          {U'é', 1},  {U'ß', 1},
      {U'Ω', 1},          {U'Ж', 1},          {U'ł', 1},  {U'\x01', 1},  // a control shows a glyph
      {U'\x7F', 1},       {U'\u0301', 0},                                // combining acute
      {U'\u0308', 0},     {U'\u200B', 0},                                // zero-width space
      {U'\u200D', 0},     {U'\uFE0F', 0},  // joiner, emoji presentation
      {U'\uFEFF', 0},     {U'東', 2},         {U'の', 2}, {U'한', 2},
      {U'Ａ', 2},         {U'１', 2},          // fullwidth
      {U'\U0001F600', 2}, {U'\U0001F468', 2},  // emoji
      {U'ｱ', 1},                               // halfwidth katakana
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScalarWidth(c.scalar), c.width) << static_cast<uint32_t>(c.scalar);
  }
}

// The characters of `utf8` as NextCharacterBoundary cuts them.
std::vector<std::string> Characters(const std::string& utf8) {
  std::vector<std::string> characters;
  // The loop ends because a boundary is at least one byte past `at`, even on a stray byte. The
  // pieces joined together give the text back, with no byte lost or repeated.
  for (size_t at = 0; at < utf8.size();) {
    const size_t end = NextCharacterBoundary(utf8, at);
    characters.push_back(utf8.substr(at, end - at));
    at = end;
  }
  return characters;
}

TEST(UnicodeTest, CutsTextIntoWholeCharacters) {
  struct Case {
    std::string utf8;
    std::vector<std::string> characters;
    int width;
  };
  // Man, woman and girl with U+200D between them: 18 bytes that must stay one character. The
  // widest scalar counts, not the sum, so it takes 2 cells and the row with "!" takes 3.
  const std::string family =
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  // CR LF is one character of width 1, so "a\r\nb" takes 3 cells. Regional indicators pair up only
  // because the break state is carried from scalar to scalar: the third one starts a new
  // character, and the two characters take 1 cell each. In "e\xE6\x9D" the cut sequence is not
  // kept together: both bytes stand alone, which gives 1 + 1 + 1.
  const Case cases[] = {
      {"ab", {"a", "b"}, 2},
      {"a\r\nb", {"a", "\r\n", "b"}, 3},
      {"caf\xC3\xA9", {"c", "a", "f", "\xC3\xA9"}, 4},
      {"cafe\xCC\x81!", {"c", "a", "f", "e\xCC\x81", "!"}, 5},  // e with its accent
      {"a\xCC\x81\xCC\xA7z", {"a\xCC\x81\xCC\xA7", "z"}, 2},    // two marks
      {"\xCC\x81x", {"\xCC\x81", "x"}, 1},                      // a mark with no base
      {"\xCE\x95\xCE\xBB", {"\xCE\x95", "\xCE\xBB"}, 2},
      {"\xE6\x9D\xB1\xE4\xBA\xAC", {"\xE6\x9D\xB1", "\xE4\xBA\xAC"}, 4},
      {"\xEF\xBC\xA1"
       "b",
       {"\xEF\xBC\xA1", "b"},
       3},
      {family + "!", {family, "!"}, 3},                               // joined by U+200D: one emoji
      {"\xE2\x9D\xA4\xEF\xB8\x8F", {"\xE2\x9D\xA4\xEF\xB8\x8F"}, 1},  // heart with U+FE0F
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB",            // a flag, then half one
       {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xF0\x9F\x87\xAB"},
       2},
      {"\xE1\x84\x80\xE1\x85\xA1", {"\xE1\x84\x80\xE1\x85\xA1"}, 2},  // Hangul jamo
      // A byte that is not UTF-8 is a character alone; a cut one too.
      {"a\xFF\xCC\x81", {"a", "\xFF", "\xCC\x81"}, 2},
      {"e\xE6\x9D", {"e", "\xE6", "\x9D"}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Characters(c.utf8), c.characters) << c.utf8;
    EXPECT_EQ(DisplayWidth(c.utf8), c.width) << c.utf8;
    // Walking back stops at the same boundaries.
    std::vector<std::string> back;
    // Each start becomes the next end, so the pieces come out last first and are inserted at the
    // front. For "a\r\nb" the starts are 3, 1 and 0.
    for (size_t to = c.utf8.size(); to > 0;) {
      const size_t start = PreviousCharacterBoundary(c.utf8, to);
      back.insert(back.begin(), c.utf8.substr(start, to - start));
      to = start;
    }
    EXPECT_EQ(back, c.characters) << c.utf8;
  }
}

TEST(UnicodeTest, FoldsCase) {
  struct Case {
    std::string utf8;
    std::string folded;
  };
  // "Straße" takes both paths of the mapping: S, t, r and the last e are lowered as ASCII, while
  // "aß" goes to utf8proc and becomes "ass". In the last row 0xFF and the cut 0xC3 are copied as
  // they are, and the letters beside them still fold.
  const Case cases[] = {
      {"Hello, World 42", "hello, world 42"},
      {"M\xC3\x9C"
       "LLER",
       "m\xC3\xBC"
       "ller"},  // MÜLLER: müller
      {"Stra\xC3\x9F"
       "e",
       "strasse"},                                                  // ß folds to ss
      {"\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3",  // ΣΊΣΥΦΟΣ
       "\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x83"},
      {"\xCF\x82", "\xCF\x83"},                             // final sigma
      {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",  // МОСКВА
       "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
      {"\xC5\x81\xC5\x90\xC4\x8C", "\xC5\x82\xC5\x91\xC4\x8D"},  // ŁŐČ: łőč
      {"E\xCC\x81", "e\xCC\x81"},                                // the mark stays
      {"\xEF\xBC\xA1", "\xEF\xBD\x81"},                          // fullwidth A
      {"\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\x9D\xB1\xE4\xBA\xAC"},
      {"A\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},  // stray bytes kept
  };
  for (const Case& c : cases) {
    std::string out = ">";
    AppendCaseFold(c.utf8, &out);
    EXPECT_EQ(out, ">" + c.folded) << c.utf8;
  }

  struct ScalarCase {
    char32_t scalar;
    std::string folded;
  };
  // One scalar may fold to several: ß and ﬁ give two letters, İ gives i and the combining dot
  // U+0307. A scalar without case comes back as itself.
  const ScalarCase scalars[] = {
      {U'A', "a"},         {U'z', "z"},        {U'Ü', "\xC3\xBC"},
      {U'ß', "ss"},        {U'Σ', "\xCF\x83"}, {U'Ж', "\xD0\xB6"},
      {U'İ', "i\xCC\x87"}, {U'ﬁ', "fi"},       {U'東', "\xE6\x9D\xB1"},
      {U'1', "1"},
  };
  for (const ScalarCase& c : scalars) {
    std::string out;
    // The char32_t argument picks the overload for one scalar, which has its own code and doesn't
    // go through the string mapping tested above.
    AppendCaseFold(c.scalar, &out);
    EXPECT_EQ(out, c.folded) << static_cast<uint32_t>(c.scalar);
  }
}

TEST(UnicodeTest, ComposesToFormC) {
  struct Case {
    std::string utf8;
    std::string composed;
  };
  // An ASCII letter followed by a non-ASCII byte must reach utf8proc together with it: in
  // "cafe\xCC\x81" c, a and f are copied directly, but e goes along with its accent, or the two
  // could not compose.
  const Case cases[] = {
      {"plain", "plain"},
      {"cafe\xCC\x81", "caf\xC3\xA9"},               // é
      {"Mu\xCC\x88nchen", "M\xC3\xBCnchen"},         // ü
      {"M\xC3\xBCnchen", "M\xC3\xBCnchen"},          // already composed
      {"c\xCC\x8C", "\xC4\x8D"},                     // č
      {"o\xCC\x8B", "\xC5\x91"},                     // ő
      {"\xCE\xB1\xCC\x81", "\xCE\xAC"},              // ά
      {"q\xCC\x81", "q\xCC\x81"},                    // no precomposed q́
      {"\xE3\x81\x8B\xE3\x82\x99", "\xE3\x81\x8C"},  // か with the voicing mark: が
      {"A\xFF\xCC\x81", "A\xFF\xCC\x81"},            // a stray byte parts them
  };
  for (const Case& c : cases) {
    std::string out;
    AppendComposed(c.utf8, &out);
    EXPECT_EQ(out, c.composed) << c.utf8;
  }
}

TEST(UnicodeTest, SearchFoldDropsCaseAndMarks) {
  // Each row: texts that search must take as the same, and what they fold to.
  struct Case {
    std::vector<std::string> texts;
    std::string folded;
  };
  // Decomposing splits ü into u and a mark, which is then dropped, so precomposed and combining
  // spellings meet. The ł row has to keep its stroke: "Łódź" folds to "łodz" and would not match
  // "lodz".
  const Case cases[] = {
      {{"M\xC3\xBCnchen", "MUNCHEN", "munchen", "Mu\xCC\x88nchen", "M\xC3\x9CNCHEN"}, "munchen"},
      {{"M\xC3\xBCller", "muller", "M\xC3\x9CLLER"}, "muller"},
      {{"Stra\xC3\x9F"
        "e",
        "STRASSE", "strasse"},
       "strasse"},
      {{"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",  // Ελλάδα
        "\xCE\x95\xCE\x9B\xCE\x9B\xCE\x86\xCE\x94\xCE\x91",  // ΕΛΛΆΔΑ
        "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB1\xCE\xB4\xCE\xB1"},
       "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB1\xCE\xB4\xCE\xB1"},
      {{"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\x95\xD0\xbb\xD0\xBA\xD0\xB0"},  // Ёлка, Елка
       "\xD0\xB5\xD0\xBB\xD0\xBA\xD0\xB0"},
      {{"caf\xC3\xA9", "cafe\xCC\x81", "CAFE"}, "cafe"},
      {{"\xC5\x90\xC4\x8C", "\xC5\x91\xC4\x8D", "oc"}, "oc"},  // ŐČ, őč
      // ł has no decomposition: it folds only in case.
      {{"\xC5\x81\xC3\xB3"
        "d\xC5\xBA",
        "\xC5\x82\xC3\xB3"
        "dz"},
       "\xC5\x82"
       "odz"},                                                     // Łódź
      {{"\xE6\x9D\xB1\xE4\xBA\xAC"}, "\xE6\x9D\xB1\xE4\xBA\xAC"},  // 東京
      {{"\xF0\x9F\x98\x80 ok"}, "\xF0\x9F\x98\x80 ok"},
      {{"A\xFF"
        "\xC3\x89"},
       "a\xFF"
       "e"},  // a stray byte stays itself
  };
  for (const Case& c : cases) {
    for (const std::string& text : c.texts) {
      // A fresh string for each text, because the fold appends and would otherwise pile up the
      // results of the row.
      std::string out;
      AppendSearchFold(text, &out);
      EXPECT_EQ(out, c.folded) << text;
      // A folded text folds to itself.
      std::string again;
      // The second pass can take another path than the first: "strasse" is now pure ASCII and is
      // copied byte by byte, while in "łodz" the ł still goes through utf8proc.
      AppendSearchFold(out, &again);
      EXPECT_EQ(again, out) << text;
    }
  }
}

}  // namespace
}  // namespace fich
