/*
 * Runs the line drawing, moving and splitting functions on a session with a test screen and checks
 * the characters, attributes and cursor they leave there. The fixture holds the shared state: a
 * test usually fills the line buffer, sets the cursor column and stands the editing position on a
 * window row before it calls the function. That order matters, because standing on a line draws
 * the window from the buffer and places the cursor from the column. Expected rows are compared
 * over the window's full width, so leftovers to the right of the text fail too.
 */
#include "edit/line_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "dialog/field_input.h"
#include "edit/line_buffer.h"
#include "session.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::Padded;

constexpr int kSlot = 0;
constexpr int kWindow = 1;
// The top window's text area: rows 4 to 20, columns 1 to 78.
constexpr int kTop = 4;
constexpr int kLeft = 1;
// 17 is 0x11, the same byte the expected rows below spell as "\x11".
constexpr char kMark = 17;

class LineDisplayTest : public ::testing::Test {
 protected:
  // The two margins start equal, so CountCharacters passes false to CountTextCharacters until a
  // test changes one of them. With a workMargin of 20, SplitLine blanks the current row from the
  // cursor through column 21.
  LineDisplayTest() {
    InitWindowTable(s);
    ResetWindows(s);
    std::memcpy(s.edit.descriptor, kEditorDescriptor, sizeof kEditorDescriptor);
    s.storage.slots[kSlot].recordLength = 100;
    s.storage.slots[kSlot].rightMargin = 20;
    s.storage.slots[kSlot].workMargin = 20;
  }

  // Lines as their text, "|" at the end for a paragraph mark.
  void SetLines(const std::vector<std::string>& lines) {
    // The whole buffer is replaced, so lines past the given ones are empty and nothing remains
    // from an earlier call.
    s.edit.lineBuffer = LineBuffer{};
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string text = lines[i];
      EditorLine& line = s.edit.lineBuffer.lines[i];
      if (!text.empty() && text.back() == '|') {
        line.lineEnd = kLineParagraphEnd;
        text.pop_back();
      }
      // The copy is unchecked: a text and its NUL must fit in EditorLine's text, and the list must
      // not be longer than the buffer.
      std::strcpy(line.text, text.c_str());
    }
  }

  // Lines "line 1", "line 2", ... with a paragraph mark each.
  void NumberedLines(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i) + "|");
    SetLines(lines);
  }

  void SetColumn(int col) { s.edit.descriptor[kDescriptorColumn] = static_cast<char>(col); }

  // Stands the editing position on `line` at window row `row`, the window
  // drawn from the line on its first row.
  void StandOn(int line, int row) {
    EditorWindowState& win = s.edit.windows[kWindow];
    // With 17 rows, starting at line - row on row 0 makes topLine equal line - row. DrawLines
    // leaves currentLine and currentRow alone and puts the cursor back where it was, so those are
    // set afterwards, the cursor last.
    DrawLines(s, kWindow, line - row, 0);
    win.currentLine = line;
    win.currentRow = row;
    SetWindowCursor(s, kWindow, row, CursorColumn());
  }

  int CursorColumn() const { return static_cast<uint8_t>(s.edit.descriptor[kDescriptorColumn]); }

  // The text of window row `row`.
  std::string WindowRow(int row) const { return t.Row(kTop + row, kLeft, 78); }

  void ExpectCursor(int row, int col) {
    int r, c;
    GetCursor(s, &r, &c);
    EXPECT_EQ(r, row);
    EXPECT_EQ(c, col);
  }

  // The session object must be declared before the reference to it, since members are initialised
  // in declaration order.
  testing::TestSession t;
  Session& s = t.session;
};

// Padded fills a whole screen row; the cut to 78 matches what WindowRow reads.
std::string Text78(const std::string& text) { return Padded(text).substr(0, 78); }

// The rows are filled with X first, so a row that is not blanked shows. The control byte 1 in the
// second line takes no column, and the cursor is parked above the window to show that it is put
// back.
TEST_F(LineDisplayTest, DrawLinesBlanksEachRowAndDrawsItsLine) {
  for (int row = kTop; row <= 20; ++row) {
    SetCursor(s, row, kLeft);
    WriteCells(s, 78, 'X', s.normalAttr);
  }
  SetLines({"first line|", "second \x01line", "|"});
  SetCursor(s, 2, 5);
  DrawLines(s, kWindow, 0, 0);
  EXPECT_EQ(WindowRow(0), Text78("first line\x11"));
  EXPECT_EQ(WindowRow(1), Text78("second line"));
  EXPECT_EQ(WindowRow(2), Text78("\x11"));
  EXPECT_EQ(WindowRow(3), Text78(""));
  EXPECT_EQ(s.edit.windows[kWindow].topLine, 0);
  EXPECT_EQ(s.edit.windows[kWindow].bottomLine, 16);
  ExpectCursor(2, 5);
  EXPECT_EQ(t.Row(kTop, 0, 1), "\xb3");  // the frame stays
  EXPECT_EQ(t.Row(kTop, 79, 1), "\xb3");
}

// Row 7 gets line index 55 + 4 = 59, the last one; row 8 asks for index 60, which LineAt answers
// with an empty line. The rows above firstRow keep their old text, yet topLine becomes 68 - 17 + 1
// = 52, as if the whole window had been drawn.
TEST_F(LineDisplayTest, DrawLinesFromARowAndPastTheLastLine) {
  NumberedLines(60);
  DrawLines(s, kWindow, 0, 0);
  DrawLines(s, kWindow, 55, 3);
  EXPECT_EQ(WindowRow(2), Text78("line 3\x11"));
  EXPECT_EQ(WindowRow(3), Text78("line 56\x11"));
  EXPECT_EQ(WindowRow(7), Text78("line 60\x11"));
  EXPECT_EQ(WindowRow(8), Text78(""));
  EXPECT_EQ(s.edit.windows[kWindow].bottomLine, 55 + 13);
  EXPECT_EQ(s.edit.windows[kWindow].topLine, 52);
}

// The tab is skipped without taking a column, so b lands on column 1, the mark on column 2 and the
// cursor on column 3.
TEST_F(LineDisplayTest, DrawLinePlainLeavesTheRestOfTheRow) {
  SetCursor(s, kTop, kLeft);
  WriteCells(s, 78, 'X', s.highlightAttr);
  SetLines({"a\tb|"});
  SetCursor(s, kTop, kLeft);
  DrawLine(s, kWindow, 0, 'S', ' ');
  EXPECT_EQ(WindowRow(0), "ab\x11" + std::string(75, 'X'));
  EXPECT_EQ(t.Attr(kTop, kLeft), s.normalAttr);
  EXPECT_EQ(t.Attr(kTop, kLeft + 1), s.normalAttr);
  ExpectCursor(kTop, kLeft + 3);
}

// With the anchor at column 2 and the cursor at 5, the anchor line going up highlights columns 2
// to 4 only. The mark and the blanks after the text take their column's attribute as well.
TEST_F(LineDisplayTest, DrawLineHighlightModes) {
  SetLines({"abcdefgh|", "ijklmnop"});
  s.edit.anchorLine = 0;
  s.edit.anchorColumn = 2;
  SetColumn(5);
  struct Case {
    int line;
    char mode;
    char side;
    std::string attrs;  // N normal, H highlight, for columns 0..11
  };
  const Case cases[] = {
      {0, 'N', 'B', "NNNNNNNNNNNN"}, {0, 'R', 'B', "HHHHHHHHHHHH"},
      {0, 'R', 'R', "NNHHHHHHHHHH"},  // the anchor line left going down
      {1, 'R', 'L', "HHHHHNNNNNNN"},  // the line reached going down
      {1, 'N', 'R', "HHHHHNNNNNNN"},  // the line reached going up
      {0, 'N', 'R', "NNHHHNNNNNNN"},  // the anchor line reached going up
  };
  for (const Case& c : cases) {
    SetCursor(s, kTop + 2, kLeft);
    // 79 cells from screen column 1 reach column 79, one past the window's width, so drawing too
    // far would overwrite the last X.
    WriteCells(s, 79, 'X', 0x07);
    DrawLine(s, kWindow, c.line, c.mode, c.side);
    std::string attrs;
    for (int col = 0; col < 12; ++col) {
      attrs += t.Attr(kTop + 2, kLeft + col) == s.highlightAttr ? 'H' : 'N';
    }
    EXPECT_EQ(attrs, c.attrs) << c.line << c.mode << c.side;
    std::string text = c.line == 0 ? std::string("abcdefgh") + kMark : "ijklmnop";
    EXPECT_EQ(WindowRow(2), Text78(text)) << c.line << c.mode << c.side;
    uint8_t last = c.attrs.back() == 'H' ? s.highlightAttr : s.normalAttr;
    EXPECT_EQ(t.Attr(kTop + 2, kLeft + 77), last) << c.line << c.mode << c.side;
    EXPECT_EQ(t.Row(kTop + 2, 79, 1), "X");  // the frame column is not drawn
  }
}

TEST_F(LineDisplayTest, MoveLineDownAndUpWithinTheWindow) {
  NumberedLines(30);
  SetColumn(3);
  StandOn(0, 0);
  MoveLine(s, kWindow, 'P', 'E');
  EXPECT_EQ(s.edit.windows[kWindow].currentLine, 1);
  EXPECT_EQ(s.edit.windows[kWindow].currentRow, 1);
  ExpectCursor(kTop + 1, kLeft + 3);
  MoveLine(s, kWindow, 'H', 'E');
  EXPECT_EQ(s.edit.windows[kWindow].currentLine, 0);
  EXPECT_EQ(s.edit.windows[kWindow].currentRow, 0);
  ExpectCursor(kTop, kLeft + 3);
}

TEST_F(LineDisplayTest, MoveLineScrollsAtTheWindowsEdges) {
  NumberedLines(30);
  SetColumn(2);
  StandOn(16, 16);
  MoveLine(s, kWindow, 'P', 'E');
  const EditorWindowState& win = s.edit.windows[kWindow];
  EXPECT_EQ(win.currentLine, 17);
  EXPECT_EQ(win.currentRow, 16);
  EXPECT_EQ(win.topLine, 1);
  EXPECT_EQ(win.bottomLine, 17);
  EXPECT_EQ(WindowRow(0), Text78("line 2\x11"));
  EXPECT_EQ(WindowRow(16), Text78("line 18\x11"));
  ExpectCursor(kTop + 16, kLeft + 2);

  StandOn(5, 0);
  MoveLine(s, kWindow, 'H', 'E');
  EXPECT_EQ(win.currentLine, 4);
  EXPECT_EQ(win.currentRow, 0);
  EXPECT_EQ(win.topLine, 4);
  EXPECT_EQ(win.bottomLine, 20);
  EXPECT_EQ(WindowRow(0), Text78("line 5\x11"));
  EXPECT_EQ(WindowRow(1), Text78("line 6\x11"));
  EXPECT_EQ(WindowRow(16), Text78("line 21\x11"));
  ExpectCursor(kTop, kLeft + 2);
}

// Both moves start on an edge row with no line beyond it, so MoveLine returns before it scrolls or
// changes the window state.
TEST_F(LineDisplayTest, MoveLineStopsAtTheFirstAndLastLine) {
  NumberedLines(60);
  StandOn(0, 0);
  MoveLine(s, kWindow, 'H', 'E');
  EXPECT_EQ(s.edit.windows[kWindow].currentLine, 0);
  EXPECT_EQ(WindowRow(0), Text78("line 1\x11"));

  StandOn(59, 16);
  MoveLine(s, kWindow, 'P', 'E');
  EXPECT_EQ(s.edit.windows[kWindow].currentLine, 59);
  EXPECT_EQ(s.edit.windows[kWindow].topLine, 43);
  EXPECT_EQ(WindowRow(16), Text78("line 60\x11"));
}

// Going down, the line left is highlighted from the anchor column if it is the anchor line and
// entirely if not; going up, it returns to normal. On the anchor line again, the range from column
// 3 up to but not including 3 is empty.
TEST_F(LineDisplayTest, MoveLineHighlightsTheBlock) {
  SetLines({"aaaaaaaa", "bbbbbbbb", "cccccccc"});
  SetColumn(3);
  StandOn(0, 0);
  s.edit.anchorLine = 0;
  s.edit.anchorColumn = 3;
  auto attrs = [&](int row) {
    std::string out;
    for (int col = 0; col < 8; ++col) {
      out += t.Attr(kTop + row, kLeft + col) == s.highlightAttr ? 'H' : 'N';
    }
    return out;
  };
  MoveLine(s, kWindow, 'P', 'H');
  EXPECT_EQ(attrs(0), "NNNHHHHH");
  EXPECT_EQ(attrs(1), "HHHNNNNN");
  MoveLine(s, kWindow, 'P', 'H');
  EXPECT_EQ(attrs(1), "HHHHHHHH");
  EXPECT_EQ(attrs(2), "HHHNNNNN");
  MoveLine(s, kWindow, 'H', 'H');
  EXPECT_EQ(attrs(2), "NNNNNNNN");
  EXPECT_EQ(attrs(1), "HHHNNNNN");
  MoveLine(s, kWindow, 'H', 'H');
  EXPECT_EQ(attrs(1), "NNNNNNNN");
  EXPECT_EQ(attrs(0), "NNNNNNNN");  // from the anchor to the cursor: nothing
  ExpectCursor(kTop, kLeft + 3);
}

// The line left is now on row 15. RedrawLeftLine finds that row from topLine, so topLine must be
// advanced before it is called.
TEST_F(LineDisplayTest, MoveLineHighlightsTheLineThatScrollsIn) {
  NumberedLines(30);
  SetColumn(4);
  StandOn(16, 16);
  s.edit.anchorLine = 16;
  s.edit.anchorColumn = 2;
  MoveLine(s, kWindow, 'P', 'H');
  EXPECT_EQ(WindowRow(16), Text78("line 18\x11"));
  EXPECT_EQ(t.Attr(kTop + 16, kLeft + 3), s.highlightAttr);
  EXPECT_EQ(t.Attr(kTop + 16, kLeft + 4), s.normalAttr);
  EXPECT_EQ(t.Attr(kTop + 15, kLeft + 1), s.normalAttr);  // the anchor line
  EXPECT_EQ(t.Attr(kTop + 15, kLeft + 2), s.highlightAttr);
}

TEST_F(LineDisplayTest, SplitLineOpensALineBelow) {
  SetLines({"first|", "hello world|", "third|"});
  SetColumn(6);
  StandOn(1, 1);
  ASSERT_TRUE(SplitLine(s, kSlot, kWindow));
  EXPECT_STREQ(s.edit.lineBuffer.lines[1].text, "hello ");
  EXPECT_STREQ(s.edit.lineBuffer.lines[2].text, "world");
  EXPECT_EQ(WindowRow(0), Text78("first\x11"));
  EXPECT_EQ(WindowRow(1), Text78("hello "));
  EXPECT_EQ(WindowRow(2), Text78("world\x11"));
  EXPECT_EQ(WindowRow(3), Text78("third\x11"));
  ExpectCursor(kTop + 2, kLeft);
}

// There is no row below to draw on, so " 17" exists only in the buffer until MoveLine scrolls it
// in.
TEST_F(LineDisplayTest, SplitLineOnTheLastRowLeavesTheScrollingToTheCaller) {
  NumberedLines(20);
  SetColumn(4);
  StandOn(16, 16);
  ASSERT_TRUE(SplitLine(s, kSlot, kWindow));
  EXPECT_EQ(WindowRow(16), Text78("line"));
  EXPECT_EQ(WindowRow(15), Text78("line 16\x11"));
  ExpectCursor(kTop + 16, kLeft + 4);
  MoveLine(s, kWindow, 'P', 'E');
  EXPECT_EQ(WindowRow(16), Text78(" 17\x11"));
}

TEST_F(LineDisplayTest, SplitLineInAFullBufferRingsAndChangesNothing) {
  NumberedLines(60);
  SetColumn(2);
  StandOn(3, 3);
  LineBuffer before = s.edit.lineBuffer;
  std::string row = WindowRow(3);
  uint64_t bells = s.screen.bellCount();
  EXPECT_FALSE(SplitLine(s, kSlot, kWindow));
  EXPECT_EQ(s.screen.bellCount(), bells + 1);
  // Comparing bytes also covers line ends and whatever lies after each text's NUL.
  EXPECT_EQ(std::memcmp(&before, &s.edit.lineBuffer, sizeof before), 0);
  EXPECT_EQ(WindowRow(3), row);
  ExpectCursor(kTop + 3, kLeft + 2);
}

// Only the buffer is checked, because DeleteLine draws nothing.
TEST_F(LineDisplayTest, DeleteLineRemovesTheCurrentLine) {
  SetLines({"one|", "two|", "three|"});
  StandOn(1, 1);
  DeleteLine(s, kWindow);
  EXPECT_STREQ(s.edit.lineBuffer.lines[1].text, "three");
  EXPECT_FALSE(IsOccupied(s.edit.lineBuffer.lines[2]));
}

TEST_F(LineDisplayTest, CountCharactersShowsTheCount) {
  SetLines({"abc|"});
  SetCursor(s, 7, 7);
  CountCharacters(s, kSlot);
  EXPECT_EQ(s.fieldInput.charCount, 4);
  EXPECT_EQ(t.Row(22, 50, 5), "   4 ");
  ExpectCursor(7, 7);

  // workMargin now differs from rightMargin, so CountTextCharacters gets true and the same line
  // counts 7 instead of 4.
  s.storage.slots[kSlot].workMargin = 30;
  CountCharacters(s, kSlot);
  EXPECT_EQ(t.Row(22, 50, 5), "   7 ");

  // The count stays 7 but is now above the record length of 6, and the star appears in place of
  // the blank.
  s.storage.slots[kSlot].recordLength = 6;
  CountCharacters(s, kSlot);
  EXPECT_EQ(t.Row(22, 50, 5), "   7*");
}

TEST_F(LineDisplayTest, RedrawWindowKeepsTheCursor) {
  NumberedLines(40);
  StandOn(25, 5);
  SetCursor(s, kTop + 5, kLeft + 3);
  SetCursor(s, kTop + 9, kLeft);
  WriteCells(s, 20, 'X', s.highlightAttr);
  SetCursor(s, kTop + 5, kLeft + 3);
  RedrawWindow(s, kWindow);
  EXPECT_EQ(WindowRow(0), Text78("line 21\x11"));
  EXPECT_EQ(WindowRow(9), Text78("line 30\x11"));
  EXPECT_EQ(t.Attr(kTop + 9, kLeft + 10), s.normalAttr);
  ExpectCursor(kTop + 5, kLeft + 3);
}

TEST_F(LineDisplayTest, StatusLabelsAndLineNumber) {
  SetCursor(s, 22, 0);
  PrintText(s, "%s", std::string(80, 'X').c_str());
  SetCursor(s, 9, 9);
  ShowStatusLabels(s);
  EXPECT_EQ(t.Row(22), Padded(std::string(33, ' ') + "Character count:" + std::string(13, ' ') +
                              "Line     Col"));
  ExpectCursor(9, 9);
  s.edit.windows[kWindow].currentLine = 6;
  ShowLineNumber(s, kWindow);
  // "Line" ends at column 65 and the number takes 67 and 68, inside the label's five blanks, so "
  // 7" leaves "Col" at column 71 intact.
  EXPECT_EQ(t.Row(22, 62, 16), "Line  7  Col    ");
  s.edit.windows[kWindow].currentLine = 59;
  ShowLineNumber(s, kWindow);
  EXPECT_EQ(t.Row(22, 67, 2), "60");
  ExpectCursor(9, 9);
}

// The second 'I' repeats the state shown before the row was blanked. It must still be drawn, which
// is why ShowStatusLabels resets lastInsertShown to 'O'.
TEST_F(LineDisplayTest, TheInsertIndicatorComesBackAfterTheLabels) {
  ShowStatusLabels(s);
  ShowInsertState(s, 'I');
  ASSERT_EQ(t.Row(22, 0, 6), "Insert");
  ShowStatusLabels(s);
  EXPECT_EQ(t.Row(22, 0, 6), "      ");
  ShowInsertState(s, 'I');
  EXPECT_EQ(t.Row(22, 0, 6), "Insert");
}

}  // namespace
}  // namespace fich
