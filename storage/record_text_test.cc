#include "storage/record_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fich {
namespace {

// The prefix bytes 5, `mark`, `margin`.
std::string Prefix(char mark, char margin) { return std::string{'\x05', mark, margin}; }

// The three readings of one buffer: which bytes each takes as lines, and
// the prefix the editor's rule reads.
TEST(RecordTextTest, EachRuleReadsThePrefixAndTheTextEnd) {
  const std::string nul(1, '\0');
  const struct {
    const char* name;
    std::string buffer;
    int limit;
    std::string stored, lines, printed;  // StoredText, ReadRecordText, ReadPrintedText
    bool prefix;
    int margin;
  } cases[] = {
      {"no prefix", "ab\rc" + nul + "zz", 7, "ab\rc", "ab\rc", "ab\rc", false, 0},
      {"a prefix", Prefix(1, 40) + "ab" + nul + "zz", 8, Prefix(1, 40) + "ab", "ab", "ab", true,
       40},
      {"not 5, 1: printed from the first byte", Prefix(2, 40) + "ab" + nul, 6, Prefix(2, 40) + "ab",
       "ab", Prefix(2, 40) + "ab", true, 40},
      {"margin 0: the NUL in the prefix ends no lines", Prefix(1, 0) + "ab" + nul, 6,
       Prefix(1, 0).substr(0, 2), "ab", Prefix(1, 0).substr(0, 2), true, 0},
      {"5 only at the start", "a\x05\x01(", 4, "a\x05\x01(", "a\x05\x01(", "a\x05\x01(", false, 0},
      {"a text that fills its slot has no NUL", "abcdef", 4, "abcd", "abcd", "abcd", false, 0},
      {"the prefix fills the slot", Prefix(1, 40), 3, Prefix(1, 40), "", "", true, 40},
      {"no prefix in fewer than three bytes", Prefix(1, 40), 2, Prefix(1, 40).substr(0, 2),
       Prefix(1, 40).substr(0, 2), Prefix(1, 40).substr(0, 2), false, 0},
      {"empty", nul, 1, "", "", "", false, 0},
  };
  auto lines = [](const RecordText& t) {
    return std::string(reinterpret_cast<const char*>(t.bytes) + t.linesStart,
                       t.size - t.linesStart);
  };
  for (const auto& c : cases) {
    const RecordText record = ReadRecordText(c.buffer.data(), c.limit);
    EXPECT_EQ(lines(StoredText(c.buffer.data(), c.limit)), c.stored) << c.name;
    EXPECT_EQ(lines(record), c.lines) << c.name;
    EXPECT_EQ(lines(ReadPrintedText(c.buffer.data(), c.limit)), c.printed) << c.name;
    EXPECT_EQ(record.prefix.present, c.prefix) << c.name;
    EXPECT_EQ(record.prefix.margin, c.margin) << c.name;
  }
}

TEST(RecordTextTest, AWrittenPrefixReadsBackByBothRules) {
  for (int margin : {1, 40, 76}) {
    char out[kMarginPrefixSize + 1] = {};
    ASSERT_EQ(WriteMarginPrefix(out, margin), kMarginPrefixSize);
    EXPECT_EQ(ReadRecordText(out, sizeof out).prefix.margin, margin);
    EXPECT_EQ(ReadPrintedText(out, sizeof out).prefix.margin, margin);
  }
}

// The lines of `text`, each as its bytes and a letter for its end: P (13),
// W (10) or E (the end of the text).
std::vector<std::string> Lines(const std::string& text, LineEnds ends) {
  std::vector<std::string> out;
  const RecordText record = ReadRecordText(text.data(), static_cast<int>(text.size()));
  TextLines lines(record, ends);
  for (TextLine line; lines.Next(&line);) {
    const char end = line.end == kLineParagraphEnd ? 'P' : line.end == kLineWrappedEnd ? 'W' : 'E';
    out.push_back(text.substr(line.start, line.length) + "|" + end);
  }
  return out;
}

TEST(RecordTextTest, LinesWithTheirEnds) {
  using V = std::vector<std::string>;
  const struct {
    std::string text;
    V each, crLfAsOne;
  } cases[] = {
      {"", {}, {}},
      {"one", {"one|E"}, {"one|E"}},
      // A line end at the very end makes no empty line after it.
      {"one\rtwo\n", {"one|P", "two|W"}, {"one|P", "two|W"}},
      {"a\r\nb", {"a|P", "|W", "b|E"}, {"a|P", "b|E"}},
      {"a\n\rb", {"a|W", "|P", "b|E"}, {"a|W", "|P", "b|E"}},  // LF CR is two
      {"\r\r", {"|P", "|P"}, {"|P", "|P"}},
      {Prefix(1, 40) + "ab\r", {"ab|P"}, {"ab|P"}},  // from after the prefix
      {Prefix(1, 40), {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lines(c.text, LineEnds::kEach), c.each) << c.text;
    EXPECT_EQ(Lines(c.text, LineEnds::kCrLfAsOne), c.crLfAsOne) << c.text;
  }
}

}  // namespace
}  // namespace fich
