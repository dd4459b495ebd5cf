/*
 * Drives the screen model through its public calls and compares cells, attributes, cursor and text
 * dump with expected values. Many tests first paint each row with its own letter and attribute, so
 * a cell that moved, stayed or was blanked can be told apart. Tests that expect no change compare
 * two dumps; since a dump ends with the cursor position, the cursor must be at the same place for
 * both. The last group covers characters beyond one byte, above all wide ones whose two halves
 * must stay together.
 */
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace fich {
namespace {

// Every row holds its own letter ('a' for row 0 ... 'y' for row 24) and its
// row number as attribute, so moved content shows where it came from.
void FillRowLetters(ScreenModel& screen) {
  for (int r = 0; r < kScreenRows; ++r) {
    // WriteCells leaves the cursor where it is, so each row needs its own SetCursor. Exactly 80
    // cells from column 0 fill the row without spilling into the next; row 4 becomes 80 times 'e'
    // with attribute 4.
    screen.SetCursor(r, 0);
    screen.WriteCells(kScreenCols, static_cast<uint8_t>('a' + r), static_cast<uint8_t>(r));
  }
  screen.SetCursor(0, 0);
}

std::string RowText(const ScreenModel& screen, int row) {
  std::string text;
  // Takes the cell's byte, not its displayed text, so the result has one char per column and an
  // index into it is a column.
  for (int c = 0; c < kScreenCols; ++c) text += static_cast<char>(screen.cell(row, c).ch);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline and yields no empty last line for text that ends with one, so the
  // size is the number of newline-ended lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Code points in a UTF-8 string.
int CodePoints(const std::string& text) {
  int n = 0;
  // UTF-8 continuation bytes have the top bits 10, so counting the other bytes counts one per code
  // point: the two bytes of λ add 1.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

struct ScrollCase {
  const char* name;
  bool up;
  int lines;
  // What rows 5-9 of the rectangle hold afterwards: the letter of the row
  // the content came from, or a blank.
  const char* rows;
};

class ScrollTest : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollTest, MovesOnlyTheRectangle) {
  const ScrollCase& c = GetParam();
  ScreenModel screen;
  FillRowLetters(screen);
  // The bounds are given as left, top, right, bottom: columns 10-19 of rows 5-9, five rows high.
  const ScreenRect rect{10, 5, 19, 9};
  const uint8_t fill = 0x4f;
  if (c.up) {
    screen.ScrollUp(rect, c.lines, fill);
  } else {
    screen.ScrollDown(rect, c.lines, fill);
  }
  for (int r = 0; r < kScreenRows; ++r) {
    for (int col = 0; col < kScreenCols; ++col) {
      const Cell& cell = screen.cell(r, col);
      bool inside = r >= 5 && r <= 9 && col >= 10 && col <= 19;
      char want = inside ? c.rows[r - 5] : static_cast<char>('a' + r);
      // A letter fixes its attribute, as 'h' must come with 7, so this also proves that attributes
      // travel with their characters. The fill 0x4f is 79, above the highest row number 24, so a
      // blanked cell cannot pass for a painted one.
      uint8_t wantAttr = want == ' ' ? fill : static_cast<uint8_t>(want - 'a');
      // ASSERT ends the test at the first wrong cell; a scroll that is off could otherwise report
      // hundreds of them.
      ASSERT_EQ(cell.ch, want) << "row " << r << " col " << col;
      ASSERT_EQ(cell.attr, wantAttr) << "row " << r << " col " << col;
    }
  }
}

// Rows 5-9 start as "fghij". UpTwo keeps three rows, so h, i and j land on rows 5-7 and rows 8-9
// are blank. Counts of 0, of the height 5 and beyond it all blank the rectangle.
INSTANTIATE_TEST_SUITE_P(Cases, ScrollTest,
                         ::testing::Values(ScrollCase{"UpZeroBlanks", true, 0, "     "},
                                           ScrollCase{"UpOne", true, 1, "ghij "},
                                           ScrollCase{"UpTwo", true, 2, "hij  "},
                                           ScrollCase{"UpHeightBlanks", true, 5, "     "},
                                           ScrollCase{"DownZeroBlanks", false, 0, "     "},
                                           ScrollCase{"DownOne", false, 1, " fghi"},
                                           ScrollCase{"DownBeyondHeightBlanks", false, 9, "     "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenModelTest, ScrollOfTheWholeScreenByOneRow) {
  ScreenModel screen;
  FillRowLetters(screen);
  screen.ScrollUp(ScreenRect{0, 0, 79, 24}, 1, 0x02);
  EXPECT_EQ(RowText(screen, 0), std::string(80, 'b'));
  EXPECT_EQ(RowText(screen, 23), std::string(80, 'y'));
  EXPECT_EQ(RowText(screen, 24), std::string(80, ' '));
  // The first scroll pushed 'a' off the top, and scrolling back does not restore it: row 0 is
  // blank, while 'b' to 'y' are on rows 1-24 again.
  screen.ScrollDown(ScreenRect{0, 0, 79, 24}, 1, 0x02);
  EXPECT_EQ(RowText(screen, 0), std::string(80, ' '));
  EXPECT_EQ(RowText(screen, 1), std::string(80, 'b'));
  EXPECT_EQ(RowText(screen, 24), std::string(80, 'y'));
}

// Rectangles of whole rows move in one piece: rows 5-9 of the full width,
// and one reaching past the screen's right and bottom edges (cut to columns
// 70-79 of rows 20-24).
TEST(ScreenModelTest, ScrollOfWholeRowsAndOfARectanglePastTheEdges) {
  struct Case {
    const char* name;
    ScreenRect rect;
    bool up;
    int lines;
    // What the cut rectangle's rows hold afterwards, from its top.
    const char* rows;
  };
  // WholeRowsUpFour keeps one row, so row 9's 'j' lands on row 5. In PastTheEdgesDownThree the
  // bottom 200 is cut to 24, which leaves the five rows "uvwxy"; two are kept, so 'u' and 'v' end
  // on rows 23 and 24.
  const Case cases[] = {
      {"WholeRowsUpOne", {0, 5, 79, 9}, true, 1, "ghij "},
      {"WholeRowsUpFour", {0, 5, 79, 9}, true, 4, "j    "},
      {"WholeRowsDownTwo", {0, 5, 79, 9}, false, 2, "  fgh"},
      {"WholeRowsDownNegativeBlanks", {0, 5, 79, 9}, false, -1, "     "},
      {"PastTheEdgesUpOne", {70, 20, 200, 200}, true, 1, "vwxy "},
      {"PastTheEdgesDownThree", {70, 20, 200, 200}, false, 3, "   uv"},
  };
  const uint8_t fill = 0x4f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel screen;
    FillRowLetters(screen);
    if (c.up) {
      screen.ScrollUp(c.rect, c.lines, fill);
    } else {
      screen.ScrollDown(c.rect, c.lines, fill);
    }
    // Cuts the bounds as Scroll does, so r - top stays within the five characters of the case's
    // rows.
    int right = std::min<int>(c.rect.right, kScreenCols - 1);
    int bottom = std::min<int>(c.rect.bottom, kScreenRows - 1);
    for (int r = 0; r < kScreenRows; ++r) {
      for (int col = 0; col < kScreenCols; ++col) {
        const Cell& cell = screen.cell(r, col);
        bool inside = r >= c.rect.top && r <= bottom && col >= c.rect.left && col <= right;
        char want = inside ? c.rows[r - c.rect.top] : static_cast<char>('a' + r);
        uint8_t wantAttr = want == ' ' ? fill : static_cast<uint8_t>(want - 'a');
        ASSERT_EQ(cell.ch, want) << "row " << r << " col " << col;
        ASSERT_EQ(cell.attr, wantAttr) << "row " << r << " col " << col;
      }
    }
  }
}

TEST(ScreenModelTest, WriteCellsAndWriteCharsKeepTheCursorAndWrap) {
  ScreenModel screen;
  FillRowLetters(screen);
  screen.SetCursor(4, 78);
  // Three cells from column 78 fill columns 78 and 79 and then column 0 of row 5. The cells just
  // before and after the run must keep their letters.
  screen.WriteCells(3, 'X', 0x70);
  EXPECT_EQ(screen.cursorRow(), 4);
  EXPECT_EQ(screen.cursorCol(), 78);
  EXPECT_EQ(screen.cell(4, 77).ch, 'e');
  for (auto [r, col] : {std::pair{4, 78}, {4, 79}, {5, 0}}) {
    EXPECT_EQ(screen.cell(r, col).ch, 'X');
    EXPECT_EQ(screen.cell(r, col).attr, 0x70);
  }
  EXPECT_EQ(screen.cell(5, 1).ch, 'f');

  screen.SetCursor(5, 79);
  // The two cells lie on different rows, so attributes 5 and 6 show that each cell keeps its own.
  screen.WriteChars(2, 'Y');
  EXPECT_EQ(screen.cursorRow(), 5);
  EXPECT_EQ(screen.cursorCol(), 79);
  EXPECT_EQ(screen.cell(5, 79).ch, 'Y');
  EXPECT_EQ(screen.cell(5, 79).attr, 5);
  EXPECT_EQ(screen.cell(6, 0).ch, 'Y');
  EXPECT_EQ(screen.cell(6, 0).attr, 6);
  EXPECT_EQ(screen.cell(6, 1).ch, 'g');
}

TEST(ScreenModelTest, WritesStopAtTheEndOfTheScreen) {
  ScreenModel screen;
  FillRowLetters(screen);
  screen.SetCursor(24, 78);
  // Two cells are left from column 78 of the last row, so eight of the ten copies are dropped. Row
  // 0 is checked below because a position that started over would land there.
  screen.WriteCells(10, 'X', 0x70);
  screen.WriteChars(10, 'Z');
  EXPECT_EQ(screen.cell(24, 78).ch, 'Z');
  EXPECT_EQ(screen.cell(24, 79).ch, 'Z');
  EXPECT_EQ(RowText(screen, 0), std::string(80, 'a'));

  // Below the screen nothing is written at all.
  const std::string before = DumpScreen(screen);
  screen.SetCursor(kHiddenRow, 0);
  screen.WriteCells(5, 'X', 0x70);
  screen.WriteChars(5, 'X');
  // Puts the cursor back where it was for the first dump; otherwise the cursor line alone would
  // make the dumps differ.
  screen.SetCursor(24, 78);
  EXPECT_EQ(DumpScreen(screen), before);
}

// One byte sent to PutChar from a start position, and the cursor position expected after it. The
// values 7, 8, 10 and 13 are bell, backspace, line feed and carriage return.
struct TeletypeCase {
  const char* name;
  int row, col;
  uint8_t ch;
  int wantRow, wantCol;
};

class TeletypeCursorTest : public ::testing::TestWithParam<TeletypeCase> {};

TEST_P(TeletypeCursorTest, MovesTheCursor) {
  const TeletypeCase& c = GetParam();
  ScreenModel screen;
  FillRowLetters(screen);
  screen.SetCursor(c.row, c.col);
  screen.PutChar(c.ch);
  EXPECT_EQ(screen.cursorRow(), c.wantRow);
  EXPECT_EQ(screen.cursorCol(), c.wantCol);
}

// On row 24 the cursor cannot go further down, so the screen scrolls under it: a line feed keeps
// column 10, and a letter at column 79 wraps to column 0 of the same row.
INSTANTIATE_TEST_SUITE_P(Cases, TeletypeCursorTest,
                         ::testing::Values(TeletypeCase{"Letter", 3, 10, 'A', 3, 11},
                                           TeletypeCase{"CarriageReturn", 3, 10, 13, 3, 0},
                                           TeletypeCase{"LineFeedKeepsColumn", 3, 10, 10, 4, 10},
                                           TeletypeCase{"Backspace", 3, 10, 8, 3, 9},
                                           TeletypeCase{"BackspaceAtColumnZero", 3, 0, 8, 3, 0},
                                           TeletypeCase{"Bell", 3, 10, 7, 3, 10},
                                           TeletypeCase{"WrapPastColumn79", 3, 79, 'A', 4, 0},
                                           TeletypeCase{"LineFeedOnRow24Stays", 24, 10, 10, 24, 10},
                                           TeletypeCase{"WrapOnRow24Stays", 24, 79, 'A', 24, 0},
                                           // 0x8D is a carriage return once masked to 7 bits.
                                           TeletypeCase{"HighBitMasked", 3, 10, 0x8D, 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenModelTest, PutCharKeepsTheCellAttribute) {
  ScreenModel screen;
  FillRowLetters(screen);
  screen.SetCursor(1, 5);
  // Gives columns 5 and 6 the attribute 0x70 and leaves the cursor at 5. The third character
  // therefore lands on column 7, which still has row 1's attribute 1.
  screen.WriteCells(2, ' ', 0x70);
  screen.PutChar('H');
  // 'i' with the high bit set is 0xE9, which the mask turns back into 0x69, the plain letter.
  screen.PutChar('i' | 0x80);
  screen.PutChar('!');
  EXPECT_EQ(screen.cell(1, 5).ch, 'H');
  EXPECT_EQ(screen.cell(1, 5).attr, 0x70);
  EXPECT_EQ(screen.cell(1, 6).ch, 'i');
  EXPECT_EQ(screen.cell(1, 6).attr, 0x70);
  EXPECT_EQ(screen.cell(1, 7).ch, '!');
  EXPECT_EQ(screen.cell(1, 7).attr, 1);
  screen.SetCursor(1, 6);
  EXPECT_EQ(screen.ReadCell(), 0x7000 | 'i');
}

TEST(ScreenModelTest, ControlCharactersWriteNothing) {
  ScreenModel screen;
  FillRowLetters(screen);
  screen.SetCursor(3, 10);
  const std::string before = DumpScreen(screen);
  // From column 10 the bell leaves the cursor, the backspace moves it to 9 without erasing, and
  // the carriage return moves it to 0. The cursor is then set back so that the dumps compare
  // cells.
  for (uint8_t ch : {7, 8, 13}) screen.PutChar(ch);
  screen.SetCursor(3, 10);
  EXPECT_EQ(DumpScreen(screen), before);
}

TEST(ScreenModelTest, BellsAreCounted) {
  ScreenModel screen;
  screen.PutChar(7);
  screen.PutChar(7 | 0x80);
  EXPECT_EQ(screen.bellCount(), 2u);
}

TEST(ScreenModelTest, OutputBelowRow24ScrollsTheWholeScreen) {
  ScreenModel screen;
  FillRowLetters(screen);
  screen.SetCursor(24, 79);
  // 'Z' is stored at column 79 before the wrap scrolls, so it moves up with its row and ends on
  // row 23.
  screen.PutChar('Z');
  EXPECT_EQ(RowText(screen, 0), std::string(80, 'b'));
  EXPECT_EQ(RowText(screen, 23), std::string(79, 'y') + "Z");
  EXPECT_EQ(RowText(screen, 24), std::string(80, ' '));

  // The wrap left the cursor on row 24, so this line feed scrolls at once and lifts the row with
  // 'Z' to row 22.
  screen.PutChar('\n');
  EXPECT_EQ(RowText(screen, 0), std::string(80, 'c'));
  EXPECT_EQ(RowText(screen, 22), std::string(79, 'y') + "Z");
  EXPECT_EQ(RowText(screen, 24), std::string(80, ' '));
  EXPECT_EQ(screen.cursorRow(), 24);
}

TEST(ScreenModelTest, CursorBelowTheScreenWritesNowhere) {
  ScreenModel screen;
  FillRowLetters(screen);
  screen.SetCursor(kHiddenRow, 0);
  const std::string before = DumpScreen(screen);
  // Feeds letters and line feeds alike: the letters must store nothing, and the line feeds must
  // neither scroll nor move the cursor off row 25.
  for (uint8_t ch : {'A', '\r', '\n', 'B', '\n'}) screen.PutChar(ch);
  EXPECT_EQ(screen.cursorRow(), kHiddenRow);
  screen.SetCursor(kHiddenRow, 0);
  EXPECT_EQ(DumpScreen(screen), before);
}

TEST(DumpScreenTest, Format) {
  ScreenModel screen;
  screen.SetCursor(0, 0);
  screen.WriteCells(80, ' ', 0x02);
  const uint8_t bytes[] = {0, 17, 25, 0xAE, 0xC9, 127};
  for (int i = 0; i < 6; ++i) {
    screen.SetCursor(0, i);
    // WriteCells stores the byte unmasked, unlike PutChar, so 0xAE and 0xC9 reach the dump as they
    // are.
    screen.WriteCells(1, bytes[i], i == 0 ? 0xAB : 0x70);
  }
  screen.SetCursor(7, 12);

  const std::string text = DumpScreen(screen);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = Lines(text);
  // 25 text rows, the "--" line, 25 attribute rows and the cursor line make 52.
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[0], " ◄↓«╔⌂" + std::string(74, ' '));
  // Row 0 holds glyphs of several bytes, so its length in bytes is more than 80; code points are
  // what match the cells here.
  for (int r = 0; r < kScreenRows; ++r) {
    EXPECT_EQ(CodePoints(lines[r]), 80) << "row " << r;
  }
  EXPECT_EQ(lines[1], std::string(80, ' '));
  EXPECT_EQ(lines[25], "--");
  EXPECT_EQ(
      lines[26], "ab7070707070" + [] {
        std::string rest;
        for (int i = 6; i < 80; ++i) rest += "02";
        return rest;
      }());
  for (int r = 26; r < 51; ++r) {
    EXPECT_EQ(lines[r].size(), 160u) << "line " << r;
  }
  // Row 1 was never written, so it shows the default attribute 07.
  EXPECT_EQ(lines[27].substr(0, 4), "0707");
  EXPECT_EQ(lines[51], "cursor 7 12");

  screen.SetCursor(kHiddenRow, 0);
  EXPECT_EQ(Lines(DumpScreen(screen)).back(), "cursor 25 0");
}

// The text of a row as CellText spells it, cell by cell.
std::string RowCharacters(const ScreenModel& screen, int row) {
  std::string text;
  for (int c = 0; c < kScreenCols; ++c) text += CellText(screen.cell(row, c));
  return text;
}

TEST(ScreenModelCharacters, CharactersTakeTheirWidthAndKeepTheirMarks) {
  struct Case {
    const char* name;
    const char* character;
    int col;
    int taken;     // cells the write takes
    uint8_t byte;  // the cell's byte
  };
  const Case kCases[] = {
      {"latin with a code page byte", "é", 3, 1, 0x82},
      {"greek without one", "λ", 3, 1, '?'},
      {"base with a combining mark", "e\u0301", 3, 1, '?'},
      {"wide ideograph", "東", 3, 2, '?'},
      {"emoji", "😀", 3, 2, '?'},
      {"wide at the last column does not fit", "東", 79, 0, ' '},
      {"narrow at the last column", "ü", 79, 1, 0x81},
      {"invalid bytes write nothing", "\xC3", 3, 0, ' '},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScreenModel screen;
    screen.SetCursor(5, c.col);
    EXPECT_EQ(screen.WriteCharacter(c.character, 0x1E), c.taken);
    EXPECT_EQ(screen.cursorCol(), c.col);
    const Cell& cell = screen.cell(5, c.col);
    EXPECT_EQ(cell.ch, c.byte);
    if (c.taken == 0) continue;
    EXPECT_EQ(cell.attr, 0x1E);
    EXPECT_EQ(CellText(cell), c.character);
    if (c.taken == 2) {
      EXPECT_EQ(cell.form, CellForm::kWideLeft);
      EXPECT_EQ(screen.cell(5, c.col + 1).form, CellForm::kWideRight);
      EXPECT_EQ(CellText(screen.cell(5, c.col + 1)), "");
    }
  }
}

TEST(ScreenModelCharacters, WritingOverHalfAWideCharacterBlanksItsOtherHalf) {
  struct Case {
    const char* name;
    int col;  // where one byte is written over 東 at columns 10-11
    const char* expected;
  };
  const Case kCases[] = {
      {"over the left half", 10, "x "},
      {"over the right half", 11, " x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each pass uses a fresh screen and another way to write one byte, since each of the three
    // methods must call Unpair for itself.
    for (int how = 0; how < 3; ++how) {
      ScreenModel screen;
      screen.SetCursor(0, 10);
      ASSERT_EQ(screen.WriteCharacter("東", 0x07), 2);
      screen.SetCursor(0, c.col);
      if (how == 0) screen.WriteCells(1, 'x', 0x07);
      if (how == 1) screen.WriteChars(1, 'x');
      if (how == 2) screen.PutChar('x');
      // Columns 0-9 are one-byte spaces, so byte offset 10 is column 10.
      EXPECT_EQ(RowCharacters(screen, 0).substr(10, 2), c.expected) << how;
      EXPECT_EQ(screen.cell(0, 10).form, CellForm::kGlyph);
      EXPECT_EQ(screen.cell(0, 11).form, CellForm::kGlyph);
    }
  }
  // A run of cells over both halves leaves neither behind.
  ScreenModel screen;
  screen.SetCursor(0, 10);
  screen.WriteCharacter("東", 0x07);
  screen.SetCursor(0, 9);
  // Covers columns 9-12. Writing column 10 first blanks the right half at 11, and the next step of
  // the same run replaces that blank with '-'.
  screen.WriteCells(4, '-', 0x07);
  EXPECT_EQ(RowCharacters(screen, 0).substr(9, 4), "----");
}

TEST(ScreenModelCharacters, AScrollThatCutsAWideCharacterBlanksItsHalves) {
  ScreenModel screen;
  for (int r = 0; r < 3; ++r) {
    screen.SetCursor(r, 9);
    screen.WriteCharacter("東", 0x07);
    screen.SetCursor(r, 20);
    screen.WriteCharacter("京", 0x07);
  }
  // Columns 10-30 move: 東's right half goes without its left half.
  screen.ScrollUp(ScreenRect{10, 0, 30, 2}, 1, 0x07);
  // Column 9 lies outside the rectangle, yet it must change: its right half at column 10 is on the
  // left edge, so both become blanks before the rows move.
  EXPECT_EQ(screen.cell(0, 9).form, CellForm::kGlyph);
  EXPECT_EQ(screen.cell(0, 10).form, CellForm::kGlyph);
  // 京 at columns 20-21 lies wholly inside, so row 1's copy arrives on row 0 with both halves.
  EXPECT_EQ(CellText(screen.cell(0, 20)), "京");
  EXPECT_EQ(screen.cell(0, 21).form, CellForm::kWideRight);
  // Whole rows move whole.
  ScreenModel whole;
  whole.SetCursor(1, 9);
  whole.WriteCharacter("東", 0x07);
  whole.ScrollUp(ScreenRect{0, 0, kScreenCols - 1, kScreenRows - 1}, 1, 0x07);
  EXPECT_EQ(CellText(whole.cell(0, 9)), "東");
}

TEST(ScreenModelCharacters, TheTeletypeWritesWholeCharactersAndWrapsAWideOne) {
  ScreenModel screen;
  screen.SetCursor(3, 0);
  screen.WriteCells(kScreenCols, ' ', 0x1E);
  screen.SetCursor(3, 75);
  // The cursor goes from 75 to 76, 77 and then 79, since 東 takes two cells. 京 needs two more, so
  // it starts at column 0 of row 4 and leaves the cursor at column 2.
  for (const char* character : {"é", "e\u0301", "東", "京"}) screen.PutCharacter(character);
  // é, e with its mark and 東 fill columns 75-78; 京 does not fit column
  // 79 and goes to the next row.
  EXPECT_EQ(RowCharacters(screen, 3).substr(75 + 0),
            "é"
            "e\u0301"
            "東"
            " ");
  EXPECT_EQ(CellText(screen.cell(4, 0)), "京");
  // The row was painted with 0x1E beforehand, so this shows that the teletype passes on the
  // attribute it finds in the cell.
  EXPECT_EQ(screen.cell(3, 77).attr, 0x1E);
  EXPECT_EQ(screen.cursorRow(), 4);
  EXPECT_EQ(screen.cursorCol(), 2);
  // Bytes that are no UTF-8 go as PutChar takes them.
  screen.PutCharacter("\xC3");
  EXPECT_EQ(screen.cell(4, 2).ch, 0x43);
}

TEST(ScreenModelCharacters, TheDumpLeavesOutTheRightHalf) {
  ScreenModel screen;
  screen.SetCursor(0, 0);
  screen.WriteCharacter("東", 0x07);
  screen.SetCursor(0, 2);
  screen.WriteCharacter("é", 0x07);
  screen.SetCursor(0, 3);
  // The same é is written once as a Unicode character and once as its code page byte, and both
  // must read alike in the dump.
  screen.WriteCells(1, 0x82, 0x07);
  const std::vector<std::string> lines = Lines(DumpScreen(screen));
  // 東 covers columns 0-1 and the two é columns 2-3, so 76 blank cells remain and the row has 79
  // characters for 80 cells.
  EXPECT_EQ(lines[0], "東éé" + std::string(76, ' '));
}

}  // namespace
}  // namespace fich
