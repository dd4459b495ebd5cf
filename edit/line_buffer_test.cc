/*
 * Checks the line buffer operations: laying record text out in lines, packing it back, counting,
 * reflow, splitting and deleting. Buffers are written and read in a small string notation: Fill
 * turns strings into lines, the operation under test runs, and Show turns the result back into
 * strings to compare. Unpacked and Packed convert from and to record text instead. Show leaves out
 * the length field and the bytes behind a line's NUL, so tests about those read the fields or
 * compare memory with Same. The last tests repeat layout, reflow, counting and splitting with a
 * UTF-8 measure, where bytes and columns differ.
 */
#include "edit/line_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace fich {
namespace {

using Lines = std::vector<std::string>;

// Lines are written as their text followed by "|" for a paragraph mark or
// "/" for a wrapped line end; a line without either has lineEnd 0.
void Fill(LineBuffer& buffer, const Lines& lines) {
  // The reset zeroes the lines that the case does not list and the tail of each text. The memcpy
  // below copies no NUL, so the terminator of every line comes from here.
  buffer = LineBuffer{};
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string text = lines[i];
    EditorLine& line = buffer.lines[i];
    // Only one trailing mark is taken off: "|" alone gives an empty line with a paragraph mark, ""
    // gives a free line.
    if (!text.empty() && (text.back() == '|' || text.back() == '/')) {
      line.lineEnd = text.back() == '|' ? kLineParagraphEnd : kLineWrappedEnd;
      text.pop_back();
    }
    // Nothing checks the sizes here: a case may list at most kEditorLines lines, and each text
    // must leave room for its NUL in the line's array.
    std::memcpy(line.text, text.data(), text.size());
    line.length = static_cast<uint8_t>(text.size());
  }
}

LineBuffer Filled(const Lines& lines) {
  LineBuffer buffer;
  Fill(buffer, lines);
  return buffer;
}

// The lines up to the last one that is not all zero, written as Fill reads
// them.
Lines Show(const LineBuffer& buffer) {
  // Lines are collected for the whole buffer and cut back afterwards, so a free line between two
  // others stays visible as "". A lineEnd that is neither kLineParagraphEnd nor kLineWrappedEnd
  // shows like 0.
  Lines out;
  size_t used = 0;
  for (int i = 0; i < kEditorLines; ++i) {
    const EditorLine& line = buffer.lines[i];
    std::string text(line.text, LineLength(line));
    if (line.lineEnd == kLineParagraphEnd) text += '|';
    if (line.lineEnd == kLineWrappedEnd) text += '/';
    out.push_back(text);
    if (!text.empty()) used = out.size();
  }
  out.resize(used);
  return out;
}

// Unpacks `text` (all of it is the record) at the file margin `margin`.
LineBuffer Unpacked(const std::string& text, int margin, int* textMargin = nullptr) {
  // The size is passed along because a record can contain a NUL as its margin byte, which a length
  // taken with strlen would stop at.
  LineBuffer buffer;
  int m = UnpackRecord(text.data(), static_cast<int>(text.size()), margin, buffer);
  if (textMargin != nullptr) *textMargin = m;
  return buffer;
}

std::string Packed(const LineBuffer& buffer, int workMargin, int rightMargin) {
  char text[kPackedTextSize];
  // The filler makes the check below meaningful: text[n] is 0 only if PackRecord wrote the
  // terminator itself.
  std::memset(text, 'Z', sizeof text);
  int n = PackRecord(buffer, workMargin, rightMargin, text);
  EXPECT_EQ(text[n], 0);
  // Built from the returned count and not up to the first NUL, so a wrong count shows up as a
  // different string.
  return std::string(text, n);
}

// Compares every byte, so also length, cursorColumn and text left behind a line's NUL, none of
// which Show reports.
bool Same(const LineBuffer& a, const LineBuffer& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// `margin` is the file's margin passed in; `textMargin` is the one expected back, which differs
// when the text has a prefix. The UTF-8 layout test uses the same struct but does not check
// `textMargin`.
struct UnpackCase {
  const char* name;
  std::string text;
  int margin;
  Lines lines;
  int textMargin;
};

TEST(UnpackRecordTest, LaysTheTextOutAtItsMargin) {
  // For "hello world" at margin 8, "hello wo" fills columns 0..7 and the "r" does not fit, so the
  // line ends after its blank and "wo" moves on to start "world". In "abcdefgh ij" the blank takes
  // column 8 and the "i" then ends the line with nothing to move. Literals are split after a hex
  // escape when the next letter is itself a hex digit, as with "c" after \x01, and the prefix with
  // margin 0 needs an explicit length of 3 to keep its NUL.
  const UnpackCase cases[] = {
      {"paragraph", "abc\r", 76, {"abc|"}, 76},
      {"wrapped and paragraph ends",
       "one two \nthree\r\rfour\r",
       8,
       {"one two /", "three|", "|", "four|"},
       8},
      {"a word moves on at the margin", "hello world\r", 8, {"hello /", "world|"}, 8},
      {"a blank in the margin column stays", "abcdefgh ij\r", 8, {"abcdefgh /", "ij|"}, 8},
      {"a longer word is cut at the margin", "abcdefgh ij\r", 5, {"abcde/", "fgh /", "ij|"}, 5},
      {"tabs and control codes dropped",
       "a\tb\x01"
       "c\x1b\x7f\r",
       76,
       {"abc\x7f|"},
       76},
      {"prefix margin",
       std::string("\x05\x01\x08") + "hello world\r",
       76,
       {"hello /", "world|"},
       8},
      {"prefix margin 0 reads as 1",
       std::string("\x05\x01\x00", 3) + "a b\r",
       76,
       {"a /", "b|"},
       1},
      {"prefix margin 80 reads as 76",
       std::string("\x05\x01\x50") + Repeat("x", 80),
       10,
       {Repeat("x", 76) + "/", "xxxx"},
       76},
      {"no line end after the last line", "abc", 76, {"abc"}, 76},
      {"free lines inside the text", "a\n\n\nb\r", 76, {"a/", "/", "/", "b|"}, 76},
  };
  for (const UnpackCase& c : cases) {
    int textMargin = 0;
    LineBuffer buffer = Unpacked(c.text, c.margin, &textMargin);
    EXPECT_EQ(Show(buffer), c.lines) << c.name;
    EXPECT_EQ(textMargin, c.textMargin) << c.name;
    // TextMargin reads the margin without laying out the text and must agree with what
    // UnpackRecord returned.
    EXPECT_EQ(TextMargin(c.text.data(), static_cast<int>(c.text.size()), c.margin), c.textMargin)
        << c.name;
  }
}

// The NUL at the first byte ends the text, so the layout finishes no line at all, and the margin
// passed in comes back since there is no prefix.
TEST(UnpackRecordTest, AnEmptyRecordGivesSixtyEmptyLines) {
  std::string text(64, '\0');
  int textMargin = 0;
  LineBuffer buffer = Unpacked(text, 40, &textMargin);
  EXPECT_TRUE(Same(buffer, LineBuffer{}));
  EXPECT_EQ(textMargin, 40);
  EXPECT_EQ(LinesNeeded(text.data(), 64, 40), 0);
  EXPECT_EQ(Packed(buffer, 40, 40), "");
  // The prefix depends on the two margins alone, so even an empty buffer packs to three bytes when
  // they differ; 0x27 is 39.
  EXPECT_EQ(Packed(buffer, 39, 40), "\x05\x01\x27");
  EXPECT_EQ(CountTextCharacters(buffer, false), 0);
  EXPECT_EQ(FirstFreeLine(buffer), 0);
}

TEST(UnpackRecordTest, ReplacesWhatTheBufferHeld) {
  LineBuffer buffer = Filled({"old text|", "more/"});
  // The length of 5 includes the literal's NUL, which ends the text before the limit does.
  UnpackRecord("new\r", 5, 76, buffer);
  EXPECT_EQ(Show(buffer), Lines{"new|"});
}

TEST(UnpackRecordTest, ATextFillingItsSlotEndsWithTheSlot) {
  const char slot[] = "abc\rdefgZZZ\r";
  LineBuffer buffer;
  // The first 8 bytes are "abc", 13 and "defg", with no NUL among them. The length alone must end
  // the text, so "ZZZ" is not read and "defg" gets no line end.
  UnpackRecord(slot, 8, 76, buffer);
  EXPECT_EQ(Show(buffer), (Lines{"abc|", "defg"}));
  EXPECT_EQ(LinesNeeded(slot, 8, 76), 2);
}

TEST(UnpackRecordTest, TextPastSixtyLinesIsNotTakenButCounted) {
  std::string text = Repeat("line\r", 60) + "last\r";
  LineBuffer buffer = Unpacked(text, 76);
  Lines lines = Show(buffer);
  ASSERT_EQ(lines.size(), 60u);
  EXPECT_EQ(lines[59], "line|");
  EXPECT_EQ(LinesNeeded(text.data(), static_cast<int>(text.size()), 76), 61);
  EXPECT_EQ(LinesNeeded(text.data(), static_cast<int>(text.size()) - 5, 76), 60);
}

TEST(LinesNeededTest, CountsLinesAsTheyAreLaidOut) {
  struct Case {
    std::string text;
    int margin;
    int lines;
  };
  // The count is the index of the last occupied line plus one, so the 70 empty lines before "x"
  // give 71, while those after "abc" add nothing. In the last case "word word " takes exactly 10
  // columns, so 100 words give 50 lines.
  const Case cases[] = {
      {"", 76, 0},
      {"abc\r", 76, 1},
      {"abc\r\r", 76, 2},
      {"abc\n\n\n", 76, 1},                                // free lines at the end are nothing
      {Repeat("\n", 70) + "x", 76, 71},                    // free lines before text count
      {"hello world again\r", 8, 3},                       // wrapped at the margin
      {std::string("\x05\x01\x04") + "aaaa bbbb", 76, 2},  // at the prefix's margin
      {Repeat("word ", 100), 10, 50},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinesNeeded(c.text.data(), static_cast<int>(c.text.size()), c.margin), c.lines)
        << c.text;
  }
}

TEST(PackRecordTest, RoundTripsTheEditorsText) {
  struct Case {
    std::string text;
    int fileMargin;
  };
  // Every line here ends in 13 or 10, which the exact round trip needs: a last line without an end
  // would gain a 10. No prefix equals its file margin either, since PackRecord would then leave it
  // out. "abcdefgh " already fills column 8 when its 10 arrives; that 10 closes the line and must
  // not add an empty one.
  const Case cases[] = {
      {"abc\r", 76},
      {"one two \nthree\r\rfour\r", 8},
      {"abcdefgh \nij\r", 8},
      {"abcde\nfgh \nij\r", 5},
      {std::string("\x05\x01\x08") + "hello \nworld\r", 76},
      {std::string("\x05\x01\x01") + "a \nb\r", 76},
      {std::string("\x05\x01\x4c") + Repeat("x", 76) + "\n" + "yy\r", 39},
      {Repeat("line of text\r", 60), 76},
  };
  for (const Case& c : cases) {
    int textMargin = 0;
    LineBuffer buffer = Unpacked(c.text, c.fileMargin, &textMargin);
    EXPECT_EQ(Packed(buffer, textMargin, c.fileMargin), c.text);
  }
}

TEST(PackRecordTest, WritesLineEndsSkipsFreeLinesAndControlCodes) {
  // The "" and "/" lines are both free, as a wrapped end without text does not make a line
  // occupied, so neither leaves a byte. The last line has lineEnd 0 and still packs with a 10, and
  // its byte 7 is dropped.
  LineBuffer buffer = Filled({"a/", "", "b|", "/",
                              "c\x07"
                              "d"});
  EXPECT_EQ(Packed(buffer, 76, 76), "a\nb\rcd\n");
  EXPECT_EQ(Packed(buffer, 20, 76),
            "\x05\x01\x14"
            "a\nb\rcd\n");
}

// Uses the largest case on all counts: 60 lines of kLineBytes characters, each with its line end,
// and margins that differ so that the prefix is written too.
TEST(PackRecordTest, TheLongestTextFitsTheBuffer) {
  LineBuffer buffer;
  for (EditorLine& line : buffer.lines) {
    std::memset(line.text, 'x', kLineBytes);
    line.lineEnd = kLineParagraphEnd;
  }
  std::string text = Packed(buffer, 76, 40);
  // The one byte of kPackedTextSize not counted is the NUL.
  EXPECT_EQ(text.size(), static_cast<size_t>(kPackedTextSize - 1));
}

TEST(CountTextCharactersTest, CountsTheStoredCharacters) {
  struct Case {
    Lines lines;
    bool prefix;
    int count;
  };
  // Each occupied line counts its bytes plus one, and the last gives that one back unless it has a
  // paragraph mark. So "abc /" and "de" make 5 + 3 - 1 = 7, and "de/" makes the same 7.
  const Case cases[] = {
      {{"abc"}, false, 3},
      {{"abc|"}, false, 4},
      {{"abc"}, true, 6},
      {{"abc|"}, true, 7},
      {{"abc /", "de"}, false, 7},
      {{"abc /", "de/"}, false, 7},
      {{"|", "|"}, false, 2},
      {{}, true, 3},
      // A free line inside the text does not end the count.
      {{"ab|", "", "cd|"}, false, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountTextCharacters(Filled(c.lines), c.prefix), c.count)
        << ::testing::PrintToString(c.lines);
  }
}

// `line` is the index the reflow starts from. `stopByte` 0 ends it at two free lines; kReflowToEnd
// ends it at two lines beginning with byte 255, or at the end of the buffer.
struct ReflowCase {
  const char* name;
  Lines before;
  int margin;
  int line;
  uint8_t stopByte;
  Lines after;
};

TEST(ReflowFromTest, FillsParagraphsWithWholeWords) {
  // One byte 255, equal to kReflowToEnd. Fill gives such a line lineEnd 0, as a stop line must
  // have no paragraph mark.
  const std::string stop = "\xff";
  // In "aa " at margin 7 the room is 4, and "bbbb " still goes up because its blank lands in
  // column 7. In "aaaaa " at margin 8 the room is 2 and the blank of "bb " would land in column 8
  // as well, but there it is the paragraph's last word, so it stays. Starting on the second stop
  // line needs the test of the pair one line above; without it the line would pull in "tail ".
  // Text drawn up before stop lines leaves free lines behind, so the stop lines keep their index.
  const ReflowCase cases[] = {
      {"a paragraph's last line absorbed: the mark moves up",
       {"aaa bbb /", "cc|"},
       10,
       0,
       0,
       {"aaa bbb cc|"}},
      {"words pulled up, the rest shifted",
       {"aaa /", "bbb ccc ddd|"},
       8,
       0,
       0,
       {"aaa bbb /", "ccc ddd|"}},
      {"a trailing blank may take the margin column",
       {"aa /", "bbbb cc|"},
       7,
       0,
       0,
       {"aa bbbb /", "cc|"}},
      {"a paragraph's last word with its blank at the margin stays",
       {"aaaaa /", "bb |"},
       8,
       0,
       0,
       {"aaaaa /", "bb |"}},
      {"a word too long for the room stays",
       {"aaaaaa /", "bbbbbbbb|"},
       10,
       0,
       0,
       {"aaaaaa /", "bbbbbbbb|"}},
      {"several paragraphs",
       {"aa /", "bb /", "cc|", "dd /", "ee|"},
       10,
       0,
       0,
       {"aa bb cc|", "dd ee|"}},
      {"a line with a mark is skipped", {"aa|", "bb /", "cc|"}, 10, 0, 0, {"aa|", "bb cc|"}},
      {"an empty paragraph line after a wrapped line takes its mark up",
       {"aa /", "|", "bb|"},
       10,
       0,
       0,
       {"aa |", "bb|"}},
      {"lines before the start are not touched",
       {"aa /", "bb /", "cc|"},
       10,
       1,
       0,
       {"aa /", "bb cc|"}},
      {"a gap closed", {"aaa /", "", "bbb|"}, 10, 0, 0, {"aaa bbb|"}},
      {"a gap closed by moving a line whole",
       {"aaaaaaa /", "", "bbbb cc|"},
       10,
       0,
       0,
       {"aaaaaaa /", "bbbb cc|"}},
      {"the end of the text: two free lines",
       {"aa /", "", "", "bb|"},
       10,
       0,
       0,
       {"aa /", "", "", "bb|"}},
      {"to the end of the buffer past free lines",
       {"aa /", "", "", "bb|"},
       10,
       0,
       kReflowToEnd,
       {"aa bb|"}},
      {"stop lines right after the first line: nothing taken from them",
       {"head /", stop, stop, "tail|"},
       20,
       0,
       kReflowToEnd,
       {"head /", stop, stop, "tail|"}},
      {"starting on the stop lines: nothing moves",
       {"head|", stop, stop, "tail /", "more|"},
       20,
       0,
       kReflowToEnd,
       {"head|", stop, stop, "tail /", "more|"}},
      {"starting on the second stop line: nothing moves",
       {"head|", stop, stop, "tail /", "more|"},
       20,
       2,
       kReflowToEnd,
       {"head|", stop, stop, "tail /", "more|"}},
      {"filled up to the stop lines, the tail stays",
       {"aa /", "bb /", stop, stop, "cc /", "dd|"},
       20,
       0,
       kReflowToEnd,
       {"aa bb /", "", stop, stop, "cc /", "dd|"}},
      {"a gap before the stop lines stays a gap",
       {"aa /", "", "bb /", "", stop, stop, "cc|"},
       20,
       0,
       kReflowToEnd,
       {"aa bb /", "", "", "", stop, stop, "cc|"}},
  };
  for (const ReflowCase& c : cases) {
    LineBuffer buffer = Filled(c.before);
    ReflowFrom(buffer, c.margin, c.line, c.stopByte);
    EXPECT_EQ(Show(buffer), c.after) << c.name;
  }
}

TEST(ReflowFromTest, EmptiedLinesAreFree) {
  LineBuffer buffer = Filled({"one two /", "three four /", "five six|", "seven|"});
  ReflowFrom(buffer, 30, 0, 0);
  EXPECT_EQ(Show(buffer), (Lines{"one two three four five six|", "seven|"}));
  // 8 columns of "one two ", 11 of "three four " and 8 of "five six" make 27, within the margin of
  // 30.
  EXPECT_EQ(buffer.lines[0].length, 27);
  EXPECT_EQ(buffer.lines[2].lineEnd, 0);
}

TEST(ReflowFromTest, TakesTheLastLineOfTheBuffer) {
  LineBuffer buffer;
  for (int i = 0; i < 58; ++i) {
    std::strcpy(buffer.lines[i].text, "x");
    buffer.lines[i].lineEnd = kLineParagraphEnd;
  }
  std::strcpy(buffer.lines[58].text, "a ");
  std::strcpy(buffer.lines[59].text, "b");
  buffer.lines[59].lineEnd = kLineParagraphEnd;
  ReflowFrom(buffer, 10, 0, kReflowToEnd);
  EXPECT_STREQ(buffer.lines[58].text, "a b");
  EXPECT_EQ(buffer.lines[58].lineEnd, kLineParagraphEnd);
  EXPECT_FALSE(IsOccupied(buffer.lines[59]));
}

// The record's characters without the wrapped line ends.
std::string Characters(const LineBuffer& buffer) {
  // Equal margins keep the prefix out. Since PackRecord drops control bytes from the lines, the
  // first NUL is the end, and the only 10s are wrapped line ends.
  char packed[kPackedTextSize];
  PackRecord(buffer, 76, 76, packed);
  std::string out;
  for (const char* p = packed; *p != 0; ++p) {
    if (*p != '\n') out += *p;
  }
  return out;
}

TEST(ReflowFromTest, RefillsBrokenLinesWithoutLosingACharacter) {
  std::string text = Repeat("alpha beta gamma delta ", 5) + "end\r" + Repeat("zeta eta theta\r", 3);
  for (int margin : {10, 13, 39, 76}) {
    LineBuffer laidOut = Unpacked(text, margin);
    LineBuffer buffer = laidOut;
    // Break every second line after its first word, as insert breaks it
    // when it runs out of room.
    for (int k = 0; k < kEditorLines - 1 && HoldsText(buffer.lines[k]); k += 2) {
      // After a split the remainder stands at k + 1, so the step of 2 moves on to the next line of
      // the original layout.
      const char* blank = std::strchr(buffer.lines[k].text, ' ');
      // A line whose first blank is its last character has no second word, and splitting it would
      // only make an empty line.
      if (blank == nullptr || blank[1] == 0) continue;
      // The + 1 leaves the blank with the first word, so pulling the rest back restores the same
      // text, and the rest does not begin with a blank.
      if (!SplitLineText(buffer, k, static_cast<int>(blank - buffer.lines[k].text) + 1)) break;
    }
    // Makes sure that something was broken; otherwise the comparisons below would hold without any
    // reflow.
    ASSERT_NE(Show(buffer), Show(laidOut)) << margin;
    ReflowFrom(buffer, margin, 0, kReflowToEnd);
    EXPECT_EQ(Characters(buffer), Characters(laidOut)) << margin;
    // Stricter than the characters alone: the lines must also break at the same places as in a
    // fresh layout. The lineEnd 0 that a split leaves packs as 10, just like a wrapped end.
    EXPECT_EQ(Packed(buffer, margin, margin), Packed(laidOut, margin, margin)) << margin;
  }
}

TEST(SplitLineTextTest, OpensALineWithTheRestOfTheLine) {
  struct Case {
    const char* name;
    Lines before;
    int line;
    int column;
    Lines after;
  };
  // The line end goes with the new line in each case, even when no text does: splitting "abcdef|"
  // at 6 gives "abcdef" without an end and a lone "|". Splitting at 0 leaves the old line free.
  const Case cases[] = {
      {"in the middle", {"abcdef|", "next|"}, 0, 3, {"abc", "def|", "next|"}},
      {"at the end", {"abcdef|", "next|"}, 0, 6, {"abcdef", "|", "next|"}},
      {"at the start", {"abcdef/", "next|"}, 0, 0, {"", "abcdef/", "next|"}},
      {"past the text", {"abc/"}, 0, 10, {"abc", "/"}},
      {"a later line", {"a|", "bc|", "d|"}, 1, 1, {"a|", "b", "c|", "d|"}},
  };
  for (const Case& c : cases) {
    LineBuffer buffer = Filled(c.before);
    EXPECT_TRUE(SplitLineText(buffer, c.line, c.column)) << c.name;
    EXPECT_EQ(Show(buffer), c.after) << c.name;
    // Show does not report `length`, so it is checked for both halves here.
    EXPECT_EQ(buffer.lines[c.line].length, LineLength(buffer.lines[c.line])) << c.name;
    EXPECT_EQ(buffer.lines[c.line + 1].length, LineLength(buffer.lines[c.line + 1])) << c.name;
  }
}

TEST(SplitLineTextTest, MovesTextInsertLeftBehindTheLinesEnd) {
  LineBuffer buffer = Filled({"abcdef|"});
  buffer.lines[0].length = 2;  // as line input leaves it after Enter in insert
  // Bytes 2 and up are taken from the text array itself, not up to `length`, so "cdef" reaches the
  // new line although the line claims only two characters.
  ASSERT_TRUE(SplitLineText(buffer, 0, 2));
  EXPECT_EQ(Show(buffer), (Lines{"ab", "cdef|"}));
}

TEST(SplitLineTextTest, RefusesAFullBufferChangingNothing) {
  // The three ways a line can be occupied: text alone, a paragraph mark alone, and both.
  for (const char* last : {"text", "|", "text|"}) {
    LineBuffer buffer;
    for (int i = 0; i < kEditorLines - 1; ++i) std::strcpy(buffer.lines[i].text, "abc");
    LineBuffer lastLine = Filled({last});
    buffer.lines[kEditorLines - 1] = lastLine.lines[0];
    LineBuffer before = buffer;
    EXPECT_FALSE(SplitLineText(buffer, 3, 1)) << last;
    EXPECT_TRUE(Same(buffer, before)) << last;
  }
}

TEST(SplitLineTextTest, DropsOnlyAFreeLastLine) {
  LineBuffer buffer;
  for (int i = 0; i < kEditorLines - 1; ++i) std::strcpy(buffer.lines[i].text, "abc");
  buffer.lines[kEditorLines - 1].lineEnd = kLineWrappedEnd;
  ASSERT_TRUE(SplitLineText(buffer, 0, 1));
  EXPECT_STREQ(buffer.lines[0].text, "a");
  EXPECT_STREQ(buffer.lines[1].text, "bc");
  EXPECT_STREQ(buffer.lines[kEditorLines - 1].text, "abc");
}

TEST(DeleteLineTextTest, RemovesTheLineAndFreesTheLast) {
  LineBuffer buffer = Filled({"a|", "b|", "c|"});
  DeleteLineText(buffer, 1);
  EXPECT_EQ(Show(buffer), (Lines{"a|", "c|"}));

  for (int i = 0; i < kEditorLines; ++i) std::strcpy(buffer.lines[i].text, "x");
  // For the last line there is nothing below to move up, so only the clearing is at work.
  DeleteLineText(buffer, kEditorLines - 1);
  EXPECT_FALSE(IsOccupied(buffer.lines[kEditorLines - 1]));
  EXPECT_EQ(FirstFreeLine(buffer), kEditorLines - 1);
}

TEST(LineStateTest, TextMarksAndFreeLines) {
  LineBuffer buffer = Filled({"a/", "|", "", "b"});
  EXPECT_TRUE(HoldsText(buffer.lines[0]));
  EXPECT_TRUE(IsOccupied(buffer.lines[0]));
  EXPECT_FALSE(HasParagraphMark(buffer.lines[0]));
  EXPECT_FALSE(HoldsText(buffer.lines[1]));
  EXPECT_TRUE(IsOccupied(buffer.lines[1]));
  EXPECT_FALSE(IsOccupied(buffer.lines[2]));
  EXPECT_EQ(FirstFreeLine(buffer), 2);
  for (EditorLine& line : buffer.lines) line.lineEnd = kLineParagraphEnd;
  // kEditorLines is one past the last index, so callers must compare with it before using the
  // result as a line.
  EXPECT_EQ(FirstFreeLine(buffer), kEditorLines);
}

// UTF-8 text: whole characters, measured in display columns.
const TextMeasure kUtf8{TextEncoding::kUtf8};
// é precomposed (2 bytes), e with a combining acute (3 bytes), 東 and 京
// (3 bytes, 2 columns each), an emoji (4 bytes, 2 columns).
const std::string kE = "\xc3\xa9";
const std::string kEMark = "e\xcc\x81";
const std::string kEast = "\xe6\x9d\xb1";
const std::string kCapital = "\xe4\xba\xac";
const std::string kSmile = "\xf0\x9f\x98\x80";

// Only the layout takes the measure. Show and Packed copy bytes and serve both encodings
// unchanged.
LineBuffer Utf8Unpacked(const std::string& text, int margin) {
  LineBuffer buffer;
  UnpackRecord(text.data(), static_cast<int>(text.size()), margin, buffer, kUtf8);
  return buffer;
}

TEST(Utf8LineBufferTest, LaysTheTextOutInDisplayColumns) {
  const std::string tokyo = kEast + kCapital;
  // For " abcde" and a wide character at margin 6, the blank ends the first line and "abcde" moves
  // on with 5 columns. The wide character needs 2 more, which is still past 6, so "abcde" is
  // finished as its own line and the character starts the next. Two pairs of wide characters at
  // margin 5 leave column 4 empty, as a wide character is never halved.
  const UnpackCase cases[] = {
      {"two-byte letters are one column each",
       Repeat(kE, 5) + " " + Repeat(kE, 3) + "\r",
       5,
       {Repeat(kE, 5) + " /", Repeat(kE, 3) + "|"},
       5},
      {"a base and its mark are one column",
       Repeat(kEMark, 5) + " x\r",
       5,
       {Repeat(kEMark, 5) + " /", "x|"},
       5},
      {"a wide character that would end past the margin wraps",
       tokyo + tokyo + "\r",
       5,
       {tokyo + "/", tokyo + "|"},
       5},
      {"wide characters fill the margin exactly",
       tokyo + kEast + kCapital + "\r",
       6,
       {tokyo + kEast + "/", kCapital + "|"},
       6},
      {"the word of a wide character moves on whole",
       "ab " + tokyo + kEast + "\r",
       6,
       {"ab /", tokyo + kEast + "|"},
       6},
      {"a wide character that does not fit beside the word moved on goes alone",
       " abcde" + kEast + "\r",
       6,
       {" /", "abcde/", kEast + "|"},
       6},
      {"emoji are two columns",
       "a" + kSmile + kSmile + kSmile + "\r",
       6,
       {"a" + kSmile + kSmile + "/", kSmile + "|"},
       6},
  };
  for (const UnpackCase& c : cases) {
    const LineBuffer buffer = Utf8Unpacked(c.text, c.margin);
    EXPECT_EQ(Show(buffer), c.lines) << c.name;
    // What the editor laid out packs back as it came.
    const std::string packed = Packed(buffer, c.margin, c.margin);
    EXPECT_EQ(Show(Utf8Unpacked(packed, c.margin)), c.lines) << c.name;
  }
  // Code page 437 bytes above 127 stay one column each.
  EXPECT_EQ(Show(Unpacked(Repeat("\x82", 6) + "\r", 5)), (Lines{Repeat("\x82", 5) + "/", "\x82|"}));
}

TEST(Utf8LineBufferTest, ALineNeverPassesItsBytes) {
  // 77 columns of e with three marks: 7 bytes a column, more than a line
  // holds; no character is split and nothing is lost.
  const std::string heavy = "e\xcc\x81\xcc\x82\xcc\x83";
  const std::string text = Repeat(heavy, 77) + "\r";
  const LineBuffer buffer = Utf8Unpacked(text, 76);
  int bytes = 0;
  for (const EditorLine& line : buffer.lines) {
    EXPECT_LE(LineLength(line), kLineBytes);
    // A remainder would mean that a base was parted from some of its marks, as each character is 7
    // bytes.
    EXPECT_EQ(LineLength(line) % static_cast<int>(heavy.size()), 0);
    bytes += LineLength(line);
  }
  // 77 characters of 7 bytes make 539.
  EXPECT_EQ(bytes, 77 * static_cast<int>(heavy.size()));
}

TEST(Utf8LineBufferTest, ReflowPullsWholeCharactersByColumns) {
  const std::string tokyo = kEast + kCapital;
  // The room is counted in columns but the bytes are what move. In the first case the room is 5 -
  // 2 = 3, the blank of the next line stands at column 2, and 5 bytes are taken. With "ab" at
  // margin 5 the room is again 3, but the blank after the two wide characters stands at column 4,
  // so nothing moves.
  const ReflowCase cases[] = {
      {"a two-byte letter is never split",
       {kE + kE + "/", kE + kE + " " + kE + kE + "|"},
       5,
       0,
       0,
       {Repeat(kE, 4) + " /", kE + kE + "|"}},
      {"a word of wide characters is pulled when its columns fit",
       {"a/", tokyo + " x|"},
       6,
       0,
       0,
       {"a" + tokyo + " /", "x|"}},
      {"and stays when they do not", {"ab/", tokyo + " x|"}, 5, 0, 0, {"ab/", tokyo + " x|"}},
      {"a mark stays with its base",
       {"a/", kEMark + kEMark + "|"},
       3,
       0,
       0,
       {"a" + kEMark + kEMark + "|"}},
  };
  for (const ReflowCase& c : cases) {
    LineBuffer buffer = Filled(c.before);
    ReflowFrom(buffer, c.margin, c.line, c.stopByte, kUtf8);
    EXPECT_EQ(Show(buffer), c.after) << c.name;
  }
}

TEST(Utf8LineBufferTest, CountsTheStoredBytes) {
  const LineBuffer buffer = Filled({kE + "|", kEast + "/", kSmile});
  // 2 + 1, 3 + 1, 4 without a line end; 3 more for a margin prefix.
  EXPECT_EQ(CountTextCharacters(buffer, false), 11);
  EXPECT_EQ(CountTextCharacters(buffer, true), 14);
}

TEST(Utf8LineBufferTest, SplitsAtTheCursorsByte) {
  LineBuffer buffer = Filled({kE + kEast + "x|"});
  // SplitLineText takes a byte position, so the column is converted first: column 1 is byte 2
  // here, and passing 1 itself would cut the two-byte letter in half.
  ASSERT_TRUE(SplitLineText(buffer, 0, ByteAtColumn(kUtf8, LineText(buffer.lines[0]), 1)));
  EXPECT_EQ(Show(buffer), (Lines{kE, kEast + "x|"}));
  EXPECT_EQ(LineColumns(buffer.lines[1], kUtf8), 3);
}

}  // namespace
}  // namespace fich
