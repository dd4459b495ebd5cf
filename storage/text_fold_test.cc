#include "storage/text_fold.h"

#include <gtest/gtest.h>

#include <string>

#include "console/unicode.h"

namespace fich {
namespace {

std::string Folded(const std::string& text) {
  std::string out(kMostFoldGrowth * text.size() + 1, '\x7f');
  out.resize(FoldUtf8ForSearch(text.data(), text.size(), out.data()));
  return out;
}

TEST(TextFoldTest, CaseAndDiacriticsFoldAway) {
  const struct {
    std::string text;
    std::string folded;
  } cases[] = {
      {"Müller", "muller"},
      {"MÜLLER", "muller"},
      {"Mu\u0308ller", "muller"},  // a combining diaeresis
      {"Straße", "strasse"},
      {"Ελλάδα", "ελλαδα"},
      {"ΣΊΣΥΦΟΣ", "σισυφοσ"},
      {"Łódź", "łodz"},  // ł has no decomposition: it stays a letter of its own
      {"東京", "東京"},
      {"café", "cafe"},
      {"cafe\u0301", "cafe"},
      // A Hangul syllable stays whole.
      {"한국", "한국"},
      {"ǅ", "ǆ"},  // no canonical decomposition
      // Bytes that are no UTF-8 stand for themselves; a cut sequence at
      // the end is left out.
      {"a\xff"
       "B",
       "a\xff"
       "b"},
      {"ab\xc3", "ab"},
      {"ab\xe6\x9d", "ab"},
      {std::string("a\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Folded(c.text), c.folded);
  }
}

TEST(TextFoldTest, EveryCharacterFoldsAsTheLibraryFoldsItWithinTheRoomGiven) {
  // Every scalar but the Hangul syllables folds as AppendSearchFold folds
  // it, and no fold passes twice the bytes folded.
  for (char32_t c = 1; c < 0x110000; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0xAC00 && c <= 0xD7A3)) continue;
    std::string character;
    AppendUtf8(c, &character);
    std::string expected;
    AppendSearchFold(character, &expected);
    const std::string folded = Folded(character);
    ASSERT_EQ(folded, expected) << std::hex << static_cast<unsigned>(c);
    ASSERT_LE(folded.size(), kMostFoldGrowth * character.size());
  }
}

}  // namespace
}  // namespace fich
