/*
 * Checks the menu lines, the Files row and the slot tags on a test session. A test sets slot
 * fields by hand, calls a building or drawing routine, then compares the menu's bytes or the
 * screen's cells with text worked out column by column. The menus are already built when a test
 * body starts, so a refresh is enough unless the customised mode changes.
 */
#include "dialog/menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/console.h"
#include "console/menu_engine.h"
#include "console/screen_primitives.h"
#include "session.h"
#include "shell/start_up.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::Padded;

class MenusTest : public ::testing::Test {
 protected:
  MenusTest() { InitialiseState(session); }

  // Sets just the two slot fields the menu code reads. The name must fit the slot's array, since
  // strcpy does not check.
  void OpenSlot(int slot, const char* name) {
    session.storage.slots[slot].status = SlotStatus::kOpen;
    std::strcpy(session.storage.slots[slot].fileName, name);
  }

  testing::TestSession t;
  // Declared after `t`, because members are initialised in order and this reference binds to a
  // part of `t`.
  Session& session = t.session;
};

TEST_F(MenusTest, FileFieldsFollowTheOpenSlots) {
  OpenSlot(0, "CARDS.FIC");
  OpenSlot(2, "B:LONGNAME.FIC");
  RefreshFileFields(session);
  const Menu& modify = session.menus.fileChoice[kModifyFileLine];
  EXPECT_EQ(LastItem(modify.line), 1);
  EXPECT_EQ(ItemStart(modify.line, 0), 9);
  EXPECT_EQ(ItemStart(modify.line, 1), 49);
  EXPECT_STREQ(modify.help[1] + 10, "Modify Tertiary Fich file ");
  // The first tag is 12 columns wide from column 9, so 28 blanks lead to the Tertiary field at 9 +
  // 2 * 20 = 49. The second tag takes 17 of its 20 columns and leaves 3.
  EXPECT_EQ(std::string(MenuText(modify.line)), "Modify:  P[CARDS.FIC]" + std::string(28, ' ') +
                                                    "T[B:LONGNAME.FIC]" + std::string(3, ' '));

  // A shorter name leaves nothing of the longer one behind.
  std::strcpy(session.storage.slots[2].fileName, "X.FIC");
  RefreshFileFields(session);
  EXPECT_EQ(std::string(MenuText(modify.line)),
            "Modify:  P[CARDS.FIC]" + std::string(28, ' ') + "T[X.FIC]" + std::string(12, ' '));

  // Only the Secondary file: its field and All.
  session.storage.slots[0].status = SlotStatus::kClosed;
  // kClosed and kNone both count as not open, so Secondary becomes item 0 yet stays at its own
  // column 29.
  session.storage.slots[2].status = SlotStatus::kNone;
  OpenSlot(1, "S.FIC");
  RefreshFileFields(session);
  const Menu& search = session.menus.fileChoice[kSearchFileLine];
  EXPECT_EQ(LastItem(search.line), 1);
  EXPECT_EQ(ItemStart(search.line, 0), 29);
  EXPECT_EQ(ItemStart(search.line, 1), 69);
  EXPECT_STREQ(search.help[0] + 10, "Search Secondary file ");
  EXPECT_STREQ(search.help[1] + 10, "Search All opened files ");
  const Menu& copyTo = session.menus.fileChoice[kCopyToLine];
  EXPECT_EQ(std::string(MenuText(copyTo.line)).substr(0, 40),
            "Copy to:    " + std::string(20, ' ') + "S[S.FIC]");
}

TEST_F(MenusTest, Utf8NamesShowAsTheirCharacters) {
  // The slot tags of the Files line and of every message write UTF-8 names
  // whole; the file-choice menus, which hold code page 437 bytes, take
  // each character as its glyph's byte, '?' for one the code page lacks.
  OpenSlot(0, "M\xc3\xbcller.fic");
  OpenSlot(1, "\xe6\x9d\xb1\xe4\xba\xac.fic");
  std::strcpy(session.storage.outputName, "\xce\xb1\xce\xb2.out");
  ClearWorkArea(session);
  ShowFilesLine(session);
  std::string row;
  for (int col = 0; col < kScreenCols; ++col) row += CellText(session.screen.cell(0, col));
  // A wide character covers two cells but adds its text to the row once. The Secondary tag is
  // therefore 11 columns, and 26 + 11 + 25 blanks reach the output tag at 62.
  EXPECT_EQ(row, "Files:  P[M\xc3\xbcller.fic]" + std::string(5, ' ') +
                     "S[\xe6\x9d\xb1\xe4\xba\xac.fic]" + std::string(25, ' ') +
                     "O[\xce\xb1\xce\xb2.out]" + std::string(9, ' '));
  const Menu& modify = session.menus.fileChoice[kModifyFileLine];
  // Each wide character becomes a single '?', so this tag is 9 bytes long although it takes 11
  // columns on the Files row.
  EXPECT_EQ(std::string(MenuText(modify.line)).substr(0, 40),
            "Modify:  P[M\x81ller.fic]" + std::string(7, ' ') + "S[??.fic]  ");
  SetCursor(session, 1, 0);
  PrintMenuText(session, modify.line.bytes);
  // Column 12 is the base 9, plus 2 for letter and bracket, plus 1 for M. The byte 0x81 must come
  // back as the character it was converted from.
  EXPECT_EQ(CellText(session.screen.cell(1, 12)), "\xc3\xbc");
}

TEST_F(MenusTest, FileFieldsWithNoFileSayFiles) {
  RefreshFileFields(session);
  // The word takes 5 of the 60 field columns and the other 55 stay blank, which keeps All at
  // column 69.
  EXPECT_EQ(std::string(MenuText(session.menus.fileChoice[kSearchFileLine].line)),
            "Search:  files" + std::string(55, ' ') + "All  ");
  EXPECT_EQ(std::string(MenuText(session.menus.fileChoice[kMoveFromLine].line)),
            "Move from:  files" + std::string(55, ' '));
}

TEST_F(MenusTest, FilesLineShowsSlotsAndOutput) {
  ClearWorkArea(session);
  ShowFilesLine(session);
  EXPECT_EQ(t.Row(0), "Files: " + std::string(73, ' '));

  OpenSlot(2, "CARDS.FIC");
  std::strcpy(session.storage.outputName, "FOUND.OUT");
  ShowFilesLine(session);
  EXPECT_EQ(t.Row(0), "Files: " + std::string(37, ' ') + "T[CARDS.FIC]" + std::string(6, ' ') +
                          "O[FOUND.OUT]" + std::string(6, ' '));

  // A customised build keeps row 0 blank but still refreshes the menus.
  session.shell.customMode[0] = 'Y';
  OpenSlot(0, "P.FIC");
  ShowFilesLine(session);
  EXPECT_EQ(t.Row(0), std::string(80, ' '));
  EXPECT_EQ(LastItem(session.menus.fileChoice[kPrintFileLine].line), 1);
}

TEST_F(MenusTest, OpenFileLetterCountsOpenSlots) {
  EXPECT_EQ(OpenFileLetter(session), 0);
  session.storage.slots[1].status = SlotStatus::kNone;  // a failed build is not open
  EXPECT_EQ(OpenFileLetter(session), 0);
  OpenSlot(2, "A");
  EXPECT_EQ(OpenFileLetter(session), 'T');
  OpenSlot(0, "B");
  EXPECT_EQ(OpenFileLetter(session), -1);
}

TEST_F(MenusTest, MainBarHasASeventhItemOnlyWhenCustomised) {
  EXPECT_EQ(LastItem(session.menus.mainBar.line), 5);
  session.shell.customMode[0] = 'Y';
  // The last index is set only while building, so the changed mode needs this call to take effect.
  BuildMenuLines(session);
  EXPECT_EQ(LastItem(session.menus.mainBar.line), 6);
  EXPECT_EQ(ItemStart(session.menus.mainBar.line, 6), 44);
  EXPECT_STREQ(session.menus.mainBar.help[6] + 10, "Run customized program  ");
}

struct SlotTagCase {
  int slot;
  const char* fileName;
  const char* tag;
};

class SlotTagTest : public MenusTest, public ::testing::WithParamInterface<SlotTagCase> {};

// The slot is never marked open, as the tag depends on the name alone. The cursor check counts
// bytes as columns, which holds because these tags are ASCII.
TEST_P(SlotTagTest, WritesLetterAndName) {
  const SlotTagCase& c = GetParam();
  std::strcpy(session.storage.slots[c.slot].fileName, c.fileName);
  SetCursor(session, 5, 10);
  PrintSlotTag(session, c.slot);
  const std::string tag = c.tag;
  EXPECT_EQ(t.Row(5), Padded(std::string(10, ' ') + tag));
  EXPECT_EQ(session.screen.cursorRow(), 5);
  EXPECT_EQ(session.screen.cursorCol(), 10 + static_cast<int>(tag.size()));
}

// Slot 3 has no letter of its own, so a blank stands before its brackets.
INSTANTIATE_TEST_SUITE_P(Cases, SlotTagTest,
                         ::testing::Values(SlotTagCase{0, "B:CARDS.FIC", "P[B:CARDS.FIC]"},
                                           SlotTagCase{1, "C:ABCDEFGH.FIC", "S[C:ABCDEFGH.FIC]"},
                                           SlotTagCase{2, "", "T[]"}, SlotTagCase{3, "", " []"},
                                           // A long name shows its first 15 characters.
                                           SlotTagCase{0, "kitchen-herbs-2027.fic",
                                                       "P[kitchen-herbs-2]"}));

}  // namespace
}  // namespace fich
