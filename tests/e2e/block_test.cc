// Runs the fich program headless on a card file the test writes itself:
// the user marks blocks in the record editor, copies, moves and erases
// them, and inserts the block buffer into the next record edited.
#include <gtest/gtest.h>

#include <string>

#include "testing/card_files.h"
#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::CardFileBytes;
using fich::testing::DumpRow;
using fich::testing::Outcome;
using fich::testing::Padded;

constexpr int kLength = 200;
// The banner; Files, Open, CARDS; Enter after the missing index is
// reported, Y builds it.
const std::string kOpen = " FOCARDS\r\rY";
// Modify, Edit, record 1.
const std::string kEditFirst = "ME1\r";
// The editor menu's items, after Esc.
const std::string kDefine =
    "\x1b"
    "D";
const std::string kInsert =
    "\x1b"
    "I";
const std::string kEnd =
    "\x1b"
    "E";
const std::string kEsc = "\x1b";
const std::string kRight("\0M", 2);
const std::string kDown("\0P", 2);
const std::string kCtrlPgDn("\0v", 2);

std::string Repeat(const std::string& keys, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += keys;
  return out;
}

class HeadlessBlockTest : public fich::testing::ProgramTest {
 protected:
  void Cards(const std::vector<std::string>& records) {
    WriteFile("CARDS.fic", CardFileBytes("CARDS.fic", kLength, records));
  }

  // Record n as stored, up to its first zero byte.
  std::string Stored(int n) {
    const std::string source = ReadFile("CARDS.fic");
    const std::string slot = source.substr(256 + static_cast<size_t>(n - 1) * kLength, kLength);
    return slot.substr(0, slot.find('\0'));
  }
};

TEST_F(HeadlessBlockTest, ABlockCopiedInOneRecordGoesIntoTheNext) {
  Cards({"salt and pepper\r", "thyme\r"});
  // Copy "salt " from record 1, Esc at the place; Ctrl-PgDn stores record
  // 1 and opens record 2, where Insert puts the copy at the cursor.
  Outcome o = Run(kOpen + kEditFirst + kDefine + Repeat(kRight, 5) + "C" + kEsc + kCtrlPgDn +
                  kInsert + kEnd);
  EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
  EXPECT_EQ(Stored(1), "salt and pepper\r");
  EXPECT_EQ(Stored(2), "salt thyme\r");
}

TEST_F(HeadlessBlockTest, AMovedBlockGoesWhereThePlaceIsChosen) {
  Cards({"one two three\r"});
  Outcome o =
      Run(kOpen + kEditFirst + kDefine + Repeat(kRight, 4) + "M" + Repeat(kRight, 4) + "\r" + kEnd);
  EXPECT_EQ(Stored(1), "two one three\r");
  EXPECT_EQ(DumpRow(o.screen, 23), Padded(""));
}

TEST_F(HeadlessBlockTest, EraseAcrossLinesLeavesTheHeadAndTheTail) {
  Cards({"first line\rsecond line\rthird line\r"});
  // From column 7 of line 1 to column 7 of line 3.
  Outcome o = Run(kOpen + kEditFirst + Repeat(kRight, 6) + kDefine + Repeat(kDown, 2) + "E" + kEnd);
  EXPECT_EQ(Stored(1), "first line\r");
}

TEST_F(HeadlessBlockTest, EscAtEachStepLeavesTheText) {
  Cards({"one two three\r"});
  // Esc while marking, Esc at the Copy/Move/Erase menu, Esc at the place
  // after Copy.
  Outcome o = Run(kOpen + kEditFirst + kDefine + Repeat(kRight, 4) + kEsc + kDefine + kRight +
                  "\r" + kEsc + kDefine + kRight + "C" + kEsc + kEnd);
  EXPECT_EQ(Stored(1), "one two three\r");
}

}  // namespace
