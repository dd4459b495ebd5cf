#include "edit/block_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "dialog/field_input.h"
#include "edit/line_buffer.h"
#include "edit/line_display.h"
#include "edit/record_commands.h"
#include "shell/start_up.h"
#include "testing/card_files.h"
#include "testing/editor_keys.h"
#include "testing/line_rows.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::DumpAttr;
using testing::DumpRow;
using testing::Padded;
using testing::TestSession;
using Rows = std::vector<std::string>;
using testing::RowsOf;
using namespace testing::editor_keys;

const std::string kEsc = "\x1b";

constexpr int kMargin = 20;
// The top window: text rows 4 to 20 from screen column 1.
constexpr int kW = 1;
constexpr int kTop = 4;

// A card of four lines at margin 20, as the editor lays it out:
//   The cat sat on the
//   mat and the dog sat
//   on the log.|
//   Next one.|
constexpr char kCard[] = "The cat sat on the mat and the dog sat on the log.\rNext one.\r";
const Rows kCardRows = {"The cat sat on the ", "mat and the dog sat ", "on the log.|",
                        "Next one.|"};

const char kDefinePrompt[] = "Define block.  Then press <Enter>, (C)opy, (M)ove or (E)rase";
const char kPlacePrompt[] = "Position cursor for text insertion and press <Enter>";

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class BlockCommandTest : public ::testing::Test {
 protected:
  BlockCommandTest() {
    InitialiseState(s);
    ResetWindows(s);
    t.keys.RecordScreens(true);
    FileSlot& f = s.storage.slots[0];
    f.status = SlotStatus::kOpen;
    f.fileType = FileType::kTextCard;
    f.recordLength = 1000;
    f.rightMargin = f.workMargin = kMargin;
    std::memcpy(s.edit.descriptor, kEditorDescriptor, sizeof kEditorDescriptor);
    s.edit.descriptor[kDescriptorSlot] = 0;
    s.edit.descriptor[kDescriptorInsertState] = 'O';
  }

  // The editor's lines hold `text`, drawn in the window from line 1, with
  // the cursor on line `line` at column `column`: as the editor stands
  // when its menu's Define or Insert is chosen.
  void Edit(const char* text, int line, int column) {
    UnpackRecord(text, static_cast<int>(std::strlen(text)), kMargin, s.edit.lineBuffer);
    EditorWindowState& win = s.edit.windows[kW];
    win.topLine = 0;
    ShowStatusLabels(s);
    CountCharacters(s, 0);
    DrawLines(s, kW, 0, 0);
    win.currentLine = win.currentRow = line;
    s.edit.descriptor[kDescriptorColumn] = static_cast<char>(column);
    SetWindowCursor(s, kW, line, column);
  }

  void Command(char mode, const std::string& keys) {
    t.RunReadingEveryKey(keys, [mode](Session& session) {
      BlockCommand(session, 0, kW, static_cast<BlockMode>(mode));
    });
  }

  // Puts `rows` (as RowsOf shows them) into the block buffer.
  void SetBlock(const Rows& rows) {
    s.edit.blockBuffer = LineBuffer{};
    for (size_t i = 0; i < rows.size(); ++i) {
      std::string text = rows[i];
      EditorLine& line = s.edit.blockBuffer.lines[i];
      line.lineEnd = kLineWrappedEnd;
      if (!text.empty() && text.back() == '|') {
        text.pop_back();
        line.lineEnd = kLineParagraphEnd;
      }
      std::memcpy(line.text, text.data(), text.size());
    }
  }

  Rows Lines() const { return RowsOf(s.edit.lineBuffer); }
  Rows Block() const { return RowsOf(s.edit.blockBuffer); }
  int CursorColumn() const { return static_cast<unsigned char>(s.edit.descriptor[25]); }
  // Window row r as shown, trailing blanks dropped.
  std::string WindowRow(int r) const { return Trimmed(t.Row(kTop + r, 1, 78)); }

  // Expects the editing position and the screen cursor at (line, column).
  void ExpectCursor(int line, int column) const {
    const EditorWindowState& win = s.edit.windows[kW];
    EXPECT_EQ(win.currentLine, line);
    EXPECT_EQ(CursorColumn(), column);
    EXPECT_EQ(s.screen.cursorRow(), kTop + win.currentRow);
    EXPECT_EQ(s.screen.cursorCol(), 1 + column);
  }

  // The screens at the key reads that show `text` on row 23.
  int ScreensShowing(const char* text) const {
    int n = 0;
    for (const std::string& screen : t.keys.screens()) {
      if (DumpRow(screen, 23).rfind(text, 0) == 0) ++n;
    }
    return n;
  }

  TestSession t;
  Session& s = t.session;
};

struct DefineCase {
  const char* name;
  int line;
  int column;
  std::string keys;
  Rows lines;
  Rows block;
  int cursorLine;
  int cursorColumn;
};

TEST_F(BlockCommandTest, DefineCopiesMovesAndErases) {
  const Rows kOld = {"old "};
  const DefineCase cases[] = {
      {"Copy within a line, inserted further on",
       0,
       4,
       Repeat(kRight, 4) + "c" + Repeat(kDown, 3) + Repeat(kLeft, 3) + "\r",
       {"The cat sat on the ", "mat and the dog sat ", "on the log.|", "Next cat one.|"},
       {"cat "},
       3,
       9},
      {"Move within a line, inserted further on",
       0,
       4,
       Repeat(kRight, 4) + "m" + Repeat(kDown, 3) + kRight + "\r",
       {"The sat on the mat ", "and the dog sat on ", "the log.|", "Next cat one.|"},
       {"cat "},
       3,
       9},
      {"Move from mid line 1 to mid line 3: the head joins the tail",
       0,
       8,
       Repeat(kDown, 2) + Repeat(kLeft, 5) + "m" + kEsc,
       {"The cat the log.|", "Next one.|"},
       {"sat on the ", "mat and the dog sat ", "on "},
       0,
       8},
      {"Erase across lines keeps the block buffer",
       0,
       8,
       kDown + Repeat(kLeft, 5) + "e",
       {"The cat  and the dog ", "sat on the log.|", "Next one.|"},
       kOld,
       0,
       8},
      {"Enter and the menu's Move",
       0,
       4,
       Repeat(kRight, 4) + "\rM" + kEsc,
       {"The sat on the mat ", "and the dog sat on ", "the log.|", "Next one.|"},
       {"cat "},
       0,
       4},
      {"Esc while marking changes nothing", 0, 4, Repeat(kRight, 4) + kEsc, kCardRows, kOld, 0, 8},
      {"Esc at the menu changes nothing", 0, 4, Repeat(kRight, 4) + "\r" + kEsc, kCardRows, kOld, 0,
       8},
      {"Up on the anchor line moves the anchor up with the cursor",
       1,
       4,
       kUp + Repeat(kRight, 3) + "c" + kEsc,
       kCardRows,
       {"cat"},
       0,
       7},
      {"Up on line 1 does nothing",
       0,
       4,
       kUp + Repeat(kRight, 3) + "c" + kEsc,
       kCardRows,
       {"cat"},
       0,
       7},
      {"back on the anchor line the cursor stands at the anchor at the least",
       0,
       8,
       kDown + Repeat(kLeft, 6) + kUp + "c" + kEsc,
       kCardRows,
       {},
       0,
       8},
      {"Left at the anchor moves the anchor with the cursor",
       0,
       8,
       Repeat(kLeft, 2) + Repeat(kRight, 2) + "c" + kEsc,
       kCardRows,
       {"t "},
       0,
       8},
      {"Left within the block gives back its last character",
       0,
       4,
       Repeat(kRight, 4) + kLeft + "c" + kEsc,
       kCardRows,
       {"cat"},
       0,
       7},
      {"an empty block copied empties the block buffer", 1, 4, "c" + kEsc, kCardRows, {}, 1, 4},
      {"an empty block moved at a paragraph's end takes its mark out",
       2,
       11,
       "m" + kEsc,
       {"The cat sat on the ", "mat and the dog sat ", "on the log.Next one.|"},
       {"|"},
       2,
       11},
  };
  for (const DefineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Edit(kCard, c.line, c.column);
    SetBlock(kOld);
    Command('D', c.keys);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(Block(), c.block);
    ExpectCursor(c.cursorLine, c.cursorColumn);
    // The window shows the lines, unhighlighted; row 23 is blank again.
    const Rows rows = Lines();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      std::string shown = rows[r];
      if (!shown.empty() && shown.back() == '|') shown.back() = '\x11';
      EXPECT_EQ(WindowRow(r), Trimmed(shown));
      for (int col = 1; col <= 78; ++col) ASSERT_EQ(t.Attr(kTop + r, col), s.normalAttr);
    }
    EXPECT_EQ(t.Row(23), Padded(""));
    EXPECT_EQ(t.Row(22, 33, 16), "Character count:");
  }
}

TEST_F(BlockCommandTest, MarkingShowsTheBlockHighlighted) {
  Edit(kCard, 0, 4);
  // Four to the right, then down: the rest of line 1 and the head of line
  // 2 up to the cursor's column 8 are the block.
  Command('D', Repeat(kRight, 4) + kDown + kEsc);
  const std::string& screen = t.keys.screens().back();
  EXPECT_EQ(DumpRow(screen, 23).substr(0, sizeof kDefinePrompt - 1), kDefinePrompt);
  EXPECT_EQ(DumpAttr(screen, 23, 79), s.highlightAttr);
  for (int col = 0; col < 78; ++col) {
    SCOPED_TRACE(col);
    EXPECT_EQ(DumpAttr(screen, kTop, 1 + col), col < 4 ? s.normalAttr : s.highlightAttr);
    EXPECT_EQ(DumpAttr(screen, kTop + 1, 1 + col), col < 8 ? s.highlightAttr : s.normalAttr);
  }
  EXPECT_EQ(DumpRow(screen, 22).substr(67, 2), " 2");
  EXPECT_EQ(DumpRow(screen, 22).substr(76, 2), " 9");
}

TEST_F(BlockCommandTest, RightAndLeftHighlightAndGiveBackOneCharacter) {
  // Right over the "." of "on the log." and its paragraph mark, then Left.
  Edit(kCard, 2, 10);
  Command('D', Repeat(kRight, 2) + kLeft + kEsc);
  const std::string& right = t.keys.screens()[4];
  EXPECT_EQ(DumpAttr(right, kTop + 2, 1 + 10), s.highlightAttr);
  EXPECT_EQ(DumpAttr(right, kTop + 2, 1 + 11), s.highlightAttr);
  EXPECT_EQ(DumpAttr(right, kTop + 2, 1 + 12), s.normalAttr);
  const std::string& left = t.keys.screens().back();
  EXPECT_EQ(DumpAttr(left, kTop + 2, 1 + 10), s.highlightAttr);
  EXPECT_EQ(DumpAttr(left, kTop + 2, 1 + 11), s.normalAttr);
  // The mark stays drawn after the text (three bytes in UTF-8 after the
  // frame's three).
  EXPECT_EQ(DumpRow(left, kTop + 2).substr(3 + 11, 3), "\u25c4");
  EXPECT_EQ(DumpRow(left, 22).substr(76, 2), "12");
}

TEST_F(BlockCommandTest, EnterShowsTheCopyMoveEraseMenu) {
  Edit(kCard, 0, 4);
  Command('D', Repeat(kRight, 4) + "\r" + kEsc);
  const std::string& menu = t.keys.screens().back();
  EXPECT_EQ(DumpRow(menu, 22), Padded("Copy  Move  Erase"));
  EXPECT_EQ(DumpRow(menu, 23), Padded("Copy highlighted text"));
}

TEST_F(BlockCommandTest, ThePlaceIsChosenUnderItsPrompt) {
  Edit(kCard, 0, 4);
  Command('D', Repeat(kRight, 4) + "c" + kEsc);
  const std::string& place = t.keys.screens().back();
  EXPECT_EQ(DumpRow(place, 23).substr(0, sizeof kPlacePrompt - 1), kPlacePrompt);
  EXPECT_EQ(DumpAttr(place, 23, 0), s.highlightAttr);
  EXPECT_EQ(DumpRow(place, 22).substr(33, 22), "Character count:   63 ");
  EXPECT_EQ(ScreensShowing(kDefinePrompt), 9);
}

TEST_F(BlockCommandTest, CopyThenEscAtThePlaceThenInsertElsewhere) {
  Edit(kCard, 1, 8);
  Command('D', Repeat(kRight, 4) + "c" + kEsc);
  EXPECT_EQ(Lines(), kCardRows);
  EXPECT_EQ(Block(), Rows{"the "});
  // The editor's cursor goes to the start of the last line; Insert.
  s.edit.windows[kW].currentLine = s.edit.windows[kW].currentRow = 3;
  s.edit.descriptor[kDescriptorColumn] = 0;
  Command('I', "");
  EXPECT_EQ(Lines(), (Rows{"The cat sat on the ", "mat and the dog sat ", "on the log.|",
                           "the Next one.|"}));
  ExpectCursor(3, 4);
  EXPECT_EQ(WindowRow(3), "the Next one.\x11");
  EXPECT_EQ(t.Row(22, 33, 22), "Character count:   67 ");
  // Insert leaves the block buffer as it was: a second Insert again.
  Command('I', "");
  EXPECT_EQ(Lines().back(), "the the Next one.|");
}

TEST_F(BlockCommandTest, MovedBlockInsertedWhereThePlaceIsChosen) {
  Edit(kCard, 0, 8);
  // "sat on the mat" from mid line 1 to mid line 2, put at the start of
  // the last line.
  Command('D', kDown + Repeat(kLeft, 5) + "m" + Repeat(kDown, 2) + Repeat(kLeft, 8) + "\r");
  EXPECT_EQ(Lines(),
            (Rows{"The cat  and the dog ", "sat on the log.|", "sat on the matNext ", "one.|"}));
  ExpectCursor(2, 14);
  EXPECT_EQ(Block(), (Rows{"sat on the ", "mat"}));
}

TEST_F(BlockCommandTest, AnInsertionBelowTheWindowScrollsItsEndIntoView) {
  // Twenty one-word paragraphs: the window shows lines 1 to 17.
  std::string text;
  for (int i = 0; i < 20; ++i) {
    text += 'w';
    text += std::to_string(i + 1);
    text += '\r';
  }
  Edit(text.c_str(), 16, 3);
  SetBlock({"a|", "b|", "c|"});
  Command('I', "");
  // Lines 18 to 20 are a, b and c; line 20 is on the last row.
  EXPECT_EQ(s.edit.windows[kW].topLine, 3);
  ExpectCursor(19, 1);
  EXPECT_EQ(WindowRow(16), "c\x11");
  EXPECT_EQ(WindowRow(0), "w4\x11");
}

TEST_F(BlockCommandTest, InsertWithAnEmptyBlockBufferChangesNothing) {
  // The cursor goes to the end of the last line up to the place that
  // holds text.
  const struct {
    const char* name;
    int line, column;
    int cursorLine, cursorColumn;
  } cases[] = {
      {"at the start of the text", 0, 0, 0, 0},
      {"within a line", 1, 4, 1, 4},
      {"at the start of a line", 2, 0, 1, 20},
      {"after the text", 4, 0, 3, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Edit(kCard, c.line, c.column);
    Command('I', "");
    EXPECT_EQ(Lines(), kCardRows);
    ExpectCursor(c.cursorLine, c.cursorColumn);
    char packed[kPackedTextSize];
    const int n = PackRecord(s.edit.lineBuffer, kMargin, kMargin, packed);
    EXPECT_EQ(std::string(packed, n).find('\xff'), std::string::npos);
    EXPECT_EQ(std::string(packed, n),
              "The cat sat on the \nmat and the dog sat \non the log.\rNext one.\r");
  }
}

// Fifty-seven one-word paragraphs: a line's block and its three lines do
// not fit below them.
std::string FullText() {
  std::string text;
  for (int i = 0; i < 57; ++i) text += "w\r";
  return text;
}

TEST_F(BlockCommandTest, InsertThatDoesNotFitIsRefusedWithTheBell) {
  const std::string text = FullText();
  Edit(text.c_str(), 2, 0);
  SetBlock({"x "});
  const LineBuffer before = s.edit.lineBuffer;
  const uint64_t bells = s.screen.bellCount();
  Command('I', "");
  EXPECT_EQ(s.screen.bellCount(), bells + 1);
  EXPECT_EQ(std::memcmp(&s.edit.lineBuffer, &before, sizeof before), 0);
  ExpectCursor(2, 0);
  EXPECT_EQ(WindowRow(2), "w\x11");
}

TEST_F(BlockCommandTest, RefusedPlaceLeavesTheChoiceOpen) {
  const std::string text = FullText();
  Edit(text.c_str(), 0, 0);
  const LineBuffer before = s.edit.lineBuffer;
  const uint64_t bells = s.screen.bellCount();
  // Copy "w" with its mark; Enter is refused, Down and Esc are read still.
  Command('D', kRight + "c\r" + kDown + kEsc);
  EXPECT_EQ(s.screen.bellCount(), bells + 1);
  EXPECT_EQ(std::memcmp(&s.edit.lineBuffer, &before, sizeof before), 0);
  EXPECT_EQ(Block(), Rows{"w|"});
  ExpectCursor(1, 1);
  EXPECT_EQ(ScreensShowing(kPlacePrompt), 4);
}

TEST_F(BlockCommandTest, TheBlockBufferOutlivesTheEditor) {
  ASSERT_NO_FATAL_FAILURE(
      testing::OpenNewCardFile(s, 0, "CARDS.fic", 100, {"first card text\r", "second\r"}));
  const std::string kCtrlPgDn("\0v", 2);
  // Edit record 1: Define at its start, six to the right, Copy, Esc at
  // the place; Ctrl-PgDn stores it and opens record 2; Insert at its
  // start, End.
  t.keys.Add("1\r" + kEsc + "D" + Repeat(kRight, 6) + "c" + kEsc + kCtrlPgDn + kEsc + "I" + kEsc +
             "E");
  EXPECT_EQ(EditRecordCommand(s, EditMode::kAskNumber, 0), 'S');
  EXPECT_EQ(t.keys.remaining(), 0u);
  const std::string source = t.files.FileContents("CARDS.fic");
  EXPECT_EQ(source.substr(256, 17), std::string("first card text\r\0", 17));
  EXPECT_EQ(source.substr(356, 14), std::string("first second\r\0", 14));
}

}  // namespace
}  // namespace fich
