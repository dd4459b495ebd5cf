/*
 * Checks copying, taking out, laying out and inserting blocks, each against real LineBuffers built
 * from short rows of text. Tables of named cases fix the exact rows expected. Two exhaustive loops
 * then run nearly every span and insertion place of a four-line card and compare the text as one
 * flat string, where wrapping does not show, so that a refill may move line breaks but may not
 * lose, add or reorder a character or a paragraph mark. The flat offsets are worked out here from
 * the line-end rules, apart from the functions under test. The last tests repeat the main paths
 * with UTF-8 text, where bytes and columns differ.
 */
#include "edit/block_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "edit/line_buffer.h"
#include "testing/line_rows.h"

namespace fich {
namespace {

using Rows = std::vector<std::string>;
using testing::RowsOf;

// A line buffer from rows: a row ending in '|' has the paragraph mark (the
// '|' is not text); any other row ends wrapped.
LineBuffer Lines(const Rows& rows) {
  // Row i lands on line i, so an empty row leaves a gap at that place instead of being skipped.
  // There may be at most kEditorLines rows. The buffer starts zeroed, which leaves the copied text
  // NUL-terminated.
  LineBuffer buffer;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string text = rows[i];
    EditorLine& line = buffer.lines[i];
    line.lineEnd = kLineWrappedEnd;
    // Only the last '|' is taken as the mark. The row "|" therefore gives an empty paragraph,
    // which is occupied, while "" gives a line with neither text nor mark, which the cases below
    // treat as free.
    if (!text.empty() && text.back() == '|') {
      text.pop_back();
      line.lineEnd = kLineParagraphEnd;
    }
    std::memcpy(line.text, text.data(), text.size());
    line.length = static_cast<uint8_t>(text.size());
  }
  return buffer;
}

// `count` rows "w|": one short paragraph on each line.
Rows Paragraphs(int count) { return Rows(count, "w|"); }

// The text as it reads: every occupied line's characters, '|' for a mark.
std::string Flat(const LineBuffer& buffer) {
  // Lines are joined with nothing between them, so two buffers that differ only in where they wrap
  // give the same string. That is what lets text be compared across a refill.
  std::string flat;
  for (const EditorLine& line : buffer.lines) {
    if (!IsOccupied(line)) continue;
    flat.append(line.text, LineLength(line));
    if (HasParagraphMark(line)) flat += '|';
  }
  return flat;
}

// Where line `k` starts in Flat.
int FlatStart(const LineBuffer& buffer, int k) {
  int n = 0;
  for (int i = 0; i < k; ++i) {
    const EditorLine& line = buffer.lines[i];
    if (IsOccupied(line)) n += LineLength(line) + (HasParagraphMark(line) ? 1 : 0);
  }
  return n;
}

int Mark(const EditorLine& line) { return HasParagraphMark(line) ? 1 : 0; }

// Every line as the editor can edit it at `margin` (at most `margin`
// characters, or one more when that is a blank), and no free line inside
// the text.
void ExpectEditable(const LineBuffer& buffer, int margin) {
  // Stays set once a free line has been met, so an occupied line anywhere below it fails, not just
  // the next one.
  bool freeSeen = false;
  for (int i = 0; i < kEditorLines; ++i) {
    const EditorLine& line = buffer.lines[i];
    // The length is in bytes and is compared with a margin in columns, so this check suits only
    // text of one byte and one column per character.
    const int length = LineLength(line);
    EXPECT_TRUE(length <= margin || (length == margin + 1 && line.text[margin] == ' '))
        << "line " << i + 1 << " is too long: " << line.text;
    if (!IsOccupied(line)) freeSeen = true;
    EXPECT_FALSE(freeSeen && IsOccupied(line)) << "a free line before line " << i + 1;
  }
}

// A card's text at margin 20, as the editor wraps it.
const Rows kCard = {"The cat sat on the ", "mat and the dog sat ", "on the log.|", "Next one.|"};
// The card is already filled at this margin: its first line has 19 characters and its second 20,
// and neither has room for the next word. Cases that expect kCard back unchanged depend on this.
constexpr int kMargin = 20;

struct CopyCase {
  const char* name;
  Rows lines;
  BlockSpan span;
  Rows block;
};

TEST(CopyBlockTest, TakesTheTextFromTheAnchorToTheCursor) {
  const CopyCase cases[] = {
      {"within one line, columns 3 to 8: five characters", kCard, {0, 3, 0, 8}, {" cat "}},
      {"an empty block inside the text is empty", kCard, {0, 4, 0, 4}, {}},
      {"an empty block at a paragraph's end carries its mark", kCard, {2, 11, 2, 11}, {"|"}},
      {"to the end of a paragraph on one line", kCard, {2, 7, 2, 11}, {"log.|"}},
      {"from mid line 1 to mid line 3",
       kCard,
       {0, 8, 2, 6},
       {"sat on the ", "mat and the dog sat ", "on the"}},
      {"past the end of a paragraph's last line takes its mark",
       kCard,
       {1, 4, 2, 14},
       {"and the dog sat ", "on the log.|"}},
      {"past the end of a wrapped line takes no mark",
       {"aaa bbb ", "ccc ddd ", "eee|"},
       {0, 4, 1, 10},
       {"bbb ", "ccc ddd "}},
      {"an anchor at the end of a wrapped line starts the block on the next",
       kCard,
       {0, 19, 1, 3},
       {"mat"}},
      {"a line without text inside the block is left out",
       {"aaa ", "", "bbb|"},
       {0, 0, 2, 3},
       {"aaa ", "bbb"}},
      {"an end before the anchor on its line is an empty block", kCard, {0, 8, 0, 5}, {}},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The block starts with old text in it, so a copy that did not clear it first would show up,
    // above all in the cases that expect an empty block.
    LineBuffer block = Lines({"old block|"});
    CopyBlock(Lines(c.lines), c.span, block);
    EXPECT_EQ(RowsOf(block), c.block);
    EXPECT_EQ(FirstFreeLine(block), static_cast<int>(c.block.size()));
  }
}

struct TakeOutCase {
  const char* name;
  Rows lines;
  BlockSpan span;
  Rows after;
};

TEST(TakeOutBlockTest, LeavesTheRestRefilled) {
  const TakeOutCase cases[] = {
      {"within one line",
       kCard,
       {0, 4, 0, 8},
       {"The sat on the mat ", "and the dog sat on ", "the log.|", "Next one.|"}},
      {"from mid line 1 to mid line 3: the head joins the tail",
       kCard,
       {0, 8, 2, 3},
       {"The cat the log.|", "Next one.|"}},
      {"an empty block inside the text changes nothing", kCard, {1, 4, 1, 4}, kCard},
      {"an empty block at a paragraph's end takes its mark out",
       kCard,
       {2, 11, 2, 11},
       {"The cat sat on the ", "mat and the dog sat ", "on the log.Next one.|"}},
      {"a whole line with its mark", {"aaa|", "bbb|", "ccc|"}, {1, 0, 2, 0}, {"aaa|", "ccc|"}},
      {"from the end of a wrapped line",
       kCard,
       {0, 19, 1, 4},
       {"The cat sat on the ", "and the dog sat on ", "the log.|", "Next one.|"}},
  };
  for (const TakeOutCase& c : cases) {
    SCOPED_TRACE(c.name);
    LineBuffer lines = Lines(c.lines);
    TakeOutBlock(lines, c.span, kMargin);
    EXPECT_EQ(RowsOf(lines), c.after);
  }
}

// The block of `span` in Flat terms, by the rules of the line ends: a
// start past its line's text comes after the line's mark; a one-line block
// through the end of the text takes the mark, a longer one when it reaches
// past the end line's text.
void FlatSpan(const LineBuffer& b, const BlockSpan& span, int* start, int* end) {
  const EditorLine& first = b.lines[span.anchorLine];
  const int length = LineLength(first);
  const int a = span.anchorColumn;
  const int f = span.endColumn;
  *start = FlatStart(b, span.anchorLine) + (a <= length ? a : length + Mark(first));
  if (span.endLine == span.anchorLine) {
    const bool mark = a <= length && length <= f;
    *end = FlatStart(b, span.anchorLine) + (mark ? length + Mark(first) : std::min(f, length));
    if (*end < *start) *end = *start;
    return;
  }
  const EditorLine& last = b.lines[span.endLine];
  const int lastLength = LineLength(last);
  *end = FlatStart(b, span.endLine) + (f > lastLength ? lastLength + Mark(last) : f);
}

TEST(TakeOutBlockTest, EverySpanMovesItsTextAndNothingElse) {
  const LineBuffer card = Lines(kCard);
  const std::string flat = Flat(card);
  for (int A = 0; A < 4; ++A) {
    for (int E = A; E < 4; ++E) {
      // Runs to one column past the text, since a start there falls behind the mark and no longer
      // takes it.
      for (int a = 0; a <= LineLength(card.lines[A]) + 1; ++a) {
        for (int f = E == A ? a : 0; f <= LineLength(card.lines[E]) + 1; ++f) {
          const BlockSpan span{A, a, E, f};
          SCOPED_TRACE(::testing::Message() << "from " << A << "," << a << " to " << E << "," << f);
          int start, end;
          FlatSpan(card, span, &start, &end);
          LineBuffer block;
          CopyBlock(card, span, block);
          EXPECT_EQ(Flat(block), flat.substr(start, end - start));
          LineBuffer lines = card;
          TakeOutBlock(lines, span, kMargin);
          // What is left must be exactly the flat text without the part CopyBlock returned, so a
          // cut followed by an insertion can neither lose nor double a character.
          EXPECT_EQ(Flat(lines), flat.substr(0, start) + flat.substr(end));
          ExpectEditable(lines, kMargin);
        }
      }
    }
  }
}

struct LayOutCase {
  const char* name;
  Rows block;
  int margin;
  Rows laid;
};

TEST(LayOutBlockTest, BreaksWhatIsWiderThanTheMargin) {
  // At margin 10, "the cat sat on the mat" has its last blank within columns 0 to 10 at column 7,
  // so the first piece is "the cat ". In the rest the blank stands at column 10 itself, so "sat on
  // the " keeps 11 characters, the last one hanging in the margin column. Only the last piece gets
  // the mark.
  const LayOutCase cases[] = {
      {"lines that fit stay, a blank in the margin column too",
       {"abcdefghij ", "xyz|"},
       10,
       {"abcdefghij ", "xyz|"}},
      {"a wider line breaks after its last blank",
       {"the cat sat on the mat|"},
       10,
       {"the cat ", "sat on the ", "mat|"}},
      {"a word longer than the margin is cut at it", {"abcdefghij|"}, 4, {"abcd", "efgh", "ij|"}},
      {"an empty line with a mark stays", {"ab", "|", "cd"}, 10, {"ab", "|", "cd"}},
      {"nothing after the first free line", {"ab", "", "cd"}, 10, {"ab"}},
  };
  for (const LayOutCase& c : cases) {
    SCOPED_TRACE(c.name);
    LineBuffer laid = Lines({"old|"});
    EXPECT_EQ(LayOutBlock(Lines(c.block), c.margin, laid), static_cast<int>(c.laid.size()));
    EXPECT_EQ(RowsOf(laid), c.laid);
  }
}

TEST(LayOutBlockTest, MoreThanSixtyLinesDoNotFit) {
  LineBuffer laid;
  // At margin 1 each x takes a line of its own, so 60 characters fill the buffer exactly and a
  // 61st has no line to go to.
  EXPECT_EQ(LayOutBlock(Lines({std::string(60, 'x') + "|"}), 1, laid), 60);
  EXPECT_EQ(LayOutBlock(Lines({std::string(61, 'x') + "|"}), 1, laid), -1);
  // The limit counts the laid lines of the whole block: 30 from the first row and 31 from the
  // second make 61, though either row alone would fit.
  EXPECT_EQ(LayOutBlock(Lines({std::string(30, 'x'), std::string(31, 'y')}), 1, laid), -1);
}

struct InsertCase {
  const char* name;
  Rows lines;
  Rows block;
  int margin;
  int line;
  int column;
  Rows after;
  int endLine;
  int endColumn;
};

TEST(InsertBlockTest, PutsTheBlockInAndRefills) {
  const InsertCase cases[] = {
      {"within a line",
       kCard,
       {" big"},
       kMargin,
       0,
       7,
       {"The cat big sat on ", "the mat and the dog ", "sat on the log.|", "Next one.|"},
       0,
       11},
      {"lines with a mark in the middle of a line",
       kCard,
       {"red ", "hot|"},
       kMargin,
       2,
       3,
       {"The cat sat on the ", "mat and the dog sat ", "on red hot|", "the log.|", "Next one.|"},
       2,
       10},
      // An empty block changes nothing but the filling; the cursor goes to
      // the end of the last line before the stop lines that holds text.
      {"an empty block within a line", kCard, {}, kMargin, 1, 4, kCard, 1, 4},
      {"an empty block at the start of the text", kCard, {}, kMargin, 0, 0, kCard, 0, 0},
      {"an empty block at the start of a line", kCard, {}, kMargin, 2, 0, kCard, 1, 20},
      {"an empty block past the end of a line", kCard, {}, kMargin, 3, 12, kCard, 3, 9},
      {"an empty block after the text", kCard, {}, kMargin, 4, 0, kCard, 3, 9},
      {"an empty block on an empty paragraph",
       {"aaa|", "|", "bbb|"},
       {},
       kMargin,
       1,
       0,
       {"aaa|", "|", "bbb|"},
       0,
       3},
      {"a whole line at the end of a line keeps the lines after it",
       {"aaa|", "bbb|", "ccc|"},
       {"bbb|"},
       kMargin,
       0,
       3,
       {"aaa|", "bbb|", "bbb|", "ccc|"},
       1,
       3},
      {"a whole line at the start of a line",
       {"aaa|", "bbb|", "ccc|"},
       {"bbb|"},
       kMargin,
       2,
       0,
       {"aaa|", "bbb|", "bbb|", "ccc|"},
       2,
       3},
      {"into an empty text", {}, {"abc "}, kMargin, 0, 0, {"abc "}, 0, 4},
      {"a block from a wider margin is laid out at this one",
       {"one two|"},
       {"alpha beta gamma delta|"},
       10,
       0,
       4,
       {"one alpha ", "beta gamma ", "delta|", "two|"},
       2,
       5},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    LineBuffer lines = Lines(c.lines);
    const LineBuffer block = Lines(c.block);
    const InsertedEnd end = InsertBlock(lines, block, c.margin, c.line, c.column);
    EXPECT_TRUE(end.inserted);
    EXPECT_EQ(RowsOf(lines), c.after);
    EXPECT_EQ(end.line, c.endLine);
    EXPECT_EQ(end.column, c.endColumn);
    ExpectEditable(lines, c.margin);
  }
}

TEST(InsertBlockTest, ABlockCopiedFromTheEndOfAWrappedLineArrivesWhole) {
  LineBuffer block;
  CopyBlock(Lines(kCard), BlockSpan{0, 19, 1, 3}, block);
  LineBuffer lines = Lines({"one two|"});
  ASSERT_TRUE(InsertBlock(lines, block, kMargin, 0, 4).inserted);
  EXPECT_EQ(RowsOf(lines), Rows{"one mattwo|"});
}

struct RefusalCase {
  const char* name;
  Rows lines;
  Rows block;
  int margin;
  int line;
  int column;
  bool inserted;
};

TEST(InsertBlockTest, IsRefusedWhenItsStepsNeedLinesPastTheSixtieth) {
  Rows full57 = Paragraphs(57);
  Rows full56 = Paragraphs(56);
  // A one-line block moves lines down by 4. With 56 lines the last one goes from index 55 to 59
  // and fits; with 57 it would go to 60. An empty block moves them by only 3, so 57 lines still
  // fit. On line index 56, column 0 leaves a tail that would need index 60, while column 1 leaves
  // none and the last stop line takes index 59.
  const RefusalCase cases[] = {
      {"56 lines take a line's block and its three lines", full56, {"x "}, kMargin, 0, 0, true},
      {"57 lines do not, although the text would fit", full57, {"x "}, kMargin, 0, 0, false},
      {"57 lines take an empty block", full57, {}, kMargin, 0, 0, true},
      {"the tail of line 57 would go past line 60", full57, {"x "}, kMargin, 56, 0, false},
      {"at the end of line 57 there is no tail to move", full57, {"x "}, kMargin, 56, 1, true},
      {"no block lines and stop lines below line 59", full57, {}, kMargin, 58, 0, false},
      {"a block longer than 60 lines at this margin",
       {"w|"},
       {std::string(61, 'x')},
       1,
       0,
       0,
       false},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    LineBuffer lines = Lines(c.lines);
    const LineBuffer before = lines;
    const InsertedEnd end = InsertBlock(lines, Lines(c.block), c.margin, c.line, c.column);
    EXPECT_EQ(end.inserted, c.inserted);
    if (!c.inserted) {
      EXPECT_EQ(std::memcmp(&lines, &before, sizeof lines), 0);
      // A refusal hands back the line and column it was given, so a caller can use the result as a
      // position either way.
      EXPECT_EQ(end.line, c.line);
      EXPECT_EQ(end.column, c.column);
    } else {
      // Only the amount of text is compared here; where it ends up is checked by the test of every
      // place.
      EXPECT_EQ(Flat(lines).size(), Flat(before).size() + Flat(Lines(c.block)).size());
    }
  }
}

TEST(InsertBlockTest, AtEveryPlaceKeepsAllTheTextPlusTheBlock) {
  const Rows blocks[] = {
      {}, {"|"}, {"x"}, {"big bad "}, {"bbb|"}, {"one two three four ", "five six|", "seven "},
  };
  const LineBuffer card = Lines(kCard);
  const std::string flat = Flat(card);
  for (const Rows& rows : blocks) {
    const LineBuffer block = Lines(rows);
    const std::string inserted = Flat(block);
    for (int v = 0; v <= 4; ++v) {
      const EditorLine& line = card.lines[v];
      const int length = LineLength(line);
      for (int c = 0; c <= length + 1; ++c) {
        SCOPED_TRACE(::testing::Message() << "block \"" << inserted << "\" at " << v << "," << c);
        const int at = FlatStart(card, v) + (c < length ? c : length + Mark(line));
        LineBuffer lines = card;
        const InsertedEnd end = InsertBlock(lines, block, kMargin, v, c);
        ASSERT_TRUE(end.inserted);
        EXPECT_EQ(Flat(lines), flat.substr(0, at) + inserted + flat.substr(at));
        ExpectEditable(lines, kMargin);
        // For an empty block the returned end is that of the last line holding text before the
        // stop lines, which need not be the insertion place, so the table above covers it.
        if (!inserted.empty()) {
          // The cursor stands right after the block (before its last mark).
          const int blockEnd =
              at + static_cast<int>(inserted.size()) - (inserted.back() == '|' ? 1 : 0);
          EXPECT_EQ(FlatStart(lines, end.line) + end.column, blockEnd);
        }
      }
    }
  }
}

// UTF-8 lines: block columns are screen columns over whole characters.
const TextMeasure kUtf8{TextEncoding::kUtf8};
const std::string kE = "\xc3\xa9";              // é, 2 bytes
const std::string kEMark = "e\xcc\x81";         // e and a combining acute
const std::string kEast = "\xe6\x9d\xb1";       // 東, 2 columns
const std::string kSmile = "\xf0\x9f\x98\x80";  // 2 columns

TEST(Utf8BlockTest, CopiesAndTakesOutWholeCharacters) {
  // Columns: a 0, é 1, 東 2-3, e+mark 4, emoji 5-6, b 7.
  const Rows line = {"a" + kE + kEast + kEMark + kSmile + "b|"};
  // In bytes, a is at 0, é at 1, 東 at 3, the e with its mark at 6, the emoji at 9 and b at 13.
  // Columns 1 to 4 therefore mean bytes 1 to 6. The text is 8 columns wide, so the end at column 9
  // lies past it and takes the paragraph mark.
  const struct {
    const char* name;
    BlockSpan span;
    Rows copied;
    Rows left;
  } cases[] = {
      {"é and 東", {0, 1, 0, 4}, {kE + kEast}, {"a" + kEMark + kSmile + "b|"}},
      {"a column inside a wide character stands for its start",
       {0, 3, 0, 5},
       {kEast + kEMark},
       {"a" + kE + kSmile + "b|"}},
      {"a base with its mark", {0, 4, 0, 5}, {kEMark}, {"a" + kE + kEast + kSmile + "b|"}},
      {"to the end, the mark with it", {0, 5, 0, 9}, {kSmile + "b|"}, {"a" + kE + kEast + kEMark}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineBuffer block;
    CopyBlock(Lines(line), c.span, block, kUtf8);
    EXPECT_EQ(RowsOf(block), c.copied);
    LineBuffer lines = Lines(line);
    TakeOutBlock(lines, c.span, 20, kUtf8);
    EXPECT_EQ(RowsOf(lines), c.left);
  }
}

TEST(Utf8BlockTest, LaysOutAndInsertsByColumns) {
  const std::string wide = kEast + kEast + kEast + kEast;
  LineBuffer laid;
  // Four wide characters at margin 5: two fit, the third would end past it.
  EXPECT_EQ(LayOutBlock(Lines({wide + "|"}), 5, laid, kUtf8), 2);
  EXPECT_EQ(RowsOf(laid), (Rows{kEast + kEast, kEast + kEast + "|"}));

  LineBuffer lines = Lines({"a" + kEast + "b|"});
  // Column 3 is where b starts, which is byte 4, because 東 takes two columns but three bytes.
  // Splitting at byte 3 would cut the character in two.
  const InsertedEnd end = InsertBlock(lines, Lines({kE + kEMark}), 20, 0, 3, kUtf8);
  ASSERT_TRUE(end.inserted);
  EXPECT_EQ(RowsOf(lines), (Rows{"a" + kEast + kE + kEMark + "b|"}));
  // The end of the inserted text, in columns: after a, 東, é, e+mark.
  EXPECT_EQ(end.column, 5);
}

}  // namespace
}  // namespace fich
