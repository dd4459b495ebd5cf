#include "console/file_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fich {
namespace {

TEST(FilePatternTest, MatchesNamesPartByPart) {
  struct Case {
    const char* pattern;
    const char* name;
    bool expected;
  };
  const Case cases[] = {
      // "*.*" takes every name, those without a dot too.
      {"*.*", "cards.fic", true},
      {"*.*", "README", true},
      {"*.*", "notes.", true},
      {"*.*", ".profile", true},
      // A pattern without a dot has an empty extension part.
      {"*", "README", true},
      {"*", "notes.", true},
      {"*", "cards.fic", false},
      // Letters match without regard to case, in both parts.
      {"*.fic", "cards.FIC", true},
      {"CARDS.*", "Cards.txt", true},
      {"n?tes.fic", "NOTES.FIC", true},
      {"cards.fic", "cards.fic", true},
      {"cards.fic", "cards.fib", false},
      // Only the last dot splits: the rest belongs to the name part.
      {"*.fic", "cards.fic.bak", false},
      {"*.bak", "cards.fic.bak", true},
      {"cards.fic.*", "cards.fic.bak", true},
      {"cards.*", "cards.fic.bak", false},
      // "?" is any one character, or nothing at the part's end.
      {"NOTES.?", "notes.a", true},
      {"NOTES.?", "notes.", true},
      {"NOTES.?", "NOTES", true},
      {"NOTES.?", "notes.ab", false},
      {"ab?", "ab", true},
      {"ab?", "abc", true},
      {"ab?", "abcd", false},
      {"a?c", "ac", false},
      // A UTF-8 character is one character; its bytes match as they are.
      {"m?ller.fic", "m\xc3\xbcller.fic", true},
      {"?.txt", "\xe6\x9d\xb1.txt", true},
      {"?.txt", "\xe6\x9d\xb1\xe4\xba\xac.txt", false},
      {"M\xc3\xbcller.*", "m\xc3\xbcller.fic", true},
      {"M\xc3\x9cller.*", "m\xc3\xbcller.fic", false},
      {"??", "", true},
      // What follows "*" in its part is ignored; the other part still counts.
      {"c*x.fic", "cards.fic", true},
      {"c*x.fic", "bards.fic", false},
      {"*.f*", "cards.fic", true},
      {"*.f*", "cards.txt", false},
      {"*.f*", "cards", false},
      // Parts are matched whole: no cut at eight or three characters.
      {"longfilename.text", "LongFileName.Text", true},
      {"longfile.tex", "longfilename.text", false},
      {"*.tex", "notes.text", false},
      // The name must not run past the pattern.
      {"card.fic", "cards.fic", false},
      {"cards", "card", false},
      // Bytes beyond ASCII match only themselves.
      {"\xe9t\xe9.txt", "\xe9T\xe9.TXT", true},
      {"\xe9.txt", "\xc9.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    EXPECT_EQ(MatchesFilePattern(c.pattern, c.name), c.expected);
  }
}

TEST(FilePatternTest, NamesComeInUpperCaseOrderThenByBytes) {
  std::vector<std::string> names = {"zeta.fic",  "_first.fic", "NOTES.FIC",    "Cards.fic",
                                    "notes.fic", "card.fic",   "\xe9t\xe9.fic"};
  std::sort(names.begin(), names.end(), FileNameBefore);
  // '_' lies between the upper and the lower case letters; bytes beyond
  // ASCII come last.
  EXPECT_EQ(names, (std::vector<std::string>{"card.fic", "Cards.fic", "NOTES.FIC", "notes.fic",
                                             "zeta.fic", "_first.fic", "\xe9t\xe9.fic"}));
  EXPECT_FALSE(FileNameBefore("notes.fic", "notes.fic"));
}

TEST(FilePatternTest, PutFoundNameCutsToTheBuffer) {
  struct Case {
    int size;
    const char* expected;
  };
  const Case cases[] = {
      {16, "CARDS.FIC"},
      {10, "CARDS.FIC"},  // exactly the name and its NUL
      {9, "CARDS.FI"},
      {1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Exactly `size` bytes, so that a byte written past them is caught.
    std::vector<char> buffer(c.size, 'x');
    PutFoundName("CARDS.FIC", buffer.data(), c.size);
    EXPECT_EQ(std::string(buffer.data()), c.expected);
  }
  // A cut never splits a character: Ü takes bytes 1-2, é and its mark 4-6.
  const struct {
    int size;
    const char* expected;
  } utf8[] = {
      {3, "M"}, {4, "M\xc3\x9c"}, {5, "M\xc3\x9cn"}, {7, "M\xc3\x9cn"}, {8, "M\xc3\x9cne\xcc\x81"}};
  for (const auto& c : utf8) {
    SCOPED_TRACE(c.size);
    std::vector<char> buffer(c.size, 'x');
    PutFoundName("M\xc3\x9cne\xcc\x81.fic", buffer.data(), c.size);
    EXPECT_EQ(std::string(buffer.data()), c.expected);
  }
  char untouched = 'x';
  PutFoundName("CARDS.FIC", &untouched, 0);
  EXPECT_EQ(untouched, 'x');
}

}  // namespace
}  // namespace fich
