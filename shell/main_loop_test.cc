/*
 * Drives the menus with scripted keys and checks the screens they lead to. A run ends when Exit is
 * confirmed or when a read finds no key left, and the returned ProgramEnded holds the screen of
 * that moment. Run includes the banner and start-up, so its keys begin with one for the banner.
 * RunLoop enters the main loop directly, so its tests call InitialiseState first and then open
 * their slots. Highlights are checked through the attribute at an item's first column.
 */
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "shell/start_up.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::DumpAttr;
using testing::DumpRow;
using testing::Padded;
using testing::ProgramEnded;
using testing::TestSession;

const std::string kPad(80, ' ');

// Each test gets a fresh fixture, but cases looped over inside one test would share t, so those
// tests build a TestSession for each case.
class MainLoopTest : public ::testing::Test {
 protected:
  // Runs the whole program: banner, start-up, main loop.
  ProgramEnded Run(const std::string& keys) {
    t.keys.Add(keys);
    t.keys.RecordScreens(true);
    return t.RunUntilEnd([](Session& s) { RunFich(s); });
  }

  // Runs the main loop after start-up values, with slots opened first.
  ProgramEnded RunLoop(const std::string& keys) {
    t.keys.Add(keys);
    t.keys.RecordScreens(true);
    return t.RunUntilEnd([](Session& s) { MainLoop(s); });
  }

  // Fills in the slot's fields only: no file is created and no handle is set. That suits tests
  // that stop at a menu or message, not ones that reach records. Type F makes it a text file,
  // which Modify and Print refuse.
  void OpenSlot(int slot, const char* name, char type = 'T') {
    FileSlot& f = t.session.storage.slots[slot];
    f.status = SlotStatus::kOpen;
    f.fileType = static_cast<FileType>(type);
    std::strcpy(f.fileName, name);
    RefreshFileFields(t.session);
  }

  // The screen at key read `i` (negative: from the end).
  const std::string& ScreenAt(int i) {
    const auto& screens = t.keys.screens();
    // A negative index counts back from the end: with three screens, -1 gives index 2. There is no
    // range check, so the caller must ask for a read that took place.
    return screens[i < 0 ? screens.size() + i : i];
  }

  TestSession t;
};

TEST_F(MainLoopTest, BannerThenFirstScreen) {
  ProgramEnded end = Run(" ");
  const std::string& banner = ScreenAt(0);
  EXPECT_NE(DumpRow(banner, 7).find("Fich"), std::string::npos);
  // The row adds up to 80 columns: 14 blanks, a corner, 51 bars, a corner and 13 blanks.
  std::string top = std::string(14, ' ') + "╔";
  for (int i = 0; i < 51; ++i) top += "═";
  EXPECT_EQ(DumpRow(banner, 3), top + "╗" + std::string(13, ' '));
  EXPECT_NE(DumpRow(banner, 22).find("Press any key to continue"), std::string::npos);

  // The only key went to the banner, so the first read at the main bar finds none and ends the
  // program with status 2.
  EXPECT_EQ(end.status, 2);
  EXPECT_EQ(end.message, "fich: keyboard input ended");
  EXPECT_EQ(DumpRow(end.screen, 0), Padded("Files: "));
  EXPECT_EQ(DumpRow(end.screen, 1), Padded("Search  Window  Modify  Files  Print  Exit"));
  EXPECT_EQ(DumpRow(end.screen, 2), Padded("Open  Info  Dir  Path  Copy  Move"));
  EXPECT_EQ(DumpAttr(end.screen, 1, 24), 0x20);  // Files highlighted
  EXPECT_EQ(DumpAttr(end.screen, 1, 0), 0x02);
  EXPECT_EQ(DumpAttr(end.screen, 2, 79), 0x20);
  // The cut is in bytes: each box character takes three in UTF-8, so nine bytes are the first
  // three columns.
  EXPECT_EQ(DumpRow(end.screen, 3).substr(0, 9), "┌──");
  EXPECT_EQ(DumpRow(end.screen, 21).substr(0, 9), "└──");
}

TEST_F(MainLoopTest, ExitYesClearsTheScreenAndEndsWithZero) {
  ProgramEnded end = Run(" EY");
  EXPECT_EQ(end.status, 0);
  for (int row = 0; row < 24; ++row) EXPECT_EQ(DumpRow(end.screen, row), kPad) << row;
}

// N returns to the main loop, which had stored Exit's highlight before running the command. Column
// 38 is where Exit starts on the bar.
TEST_F(MainLoopTest, ExitNoReopensTheBarOnExit) {
  ProgramEnded end = Run(" EN");
  EXPECT_EQ(end.status, 2);
  EXPECT_EQ(DumpAttr(end.screen, 1, 38), 0x20);
  EXPECT_EQ(DumpRow(end.screen, 2), Padded("Exit to DOS  "));
}

TEST_F(MainLoopTest, CommandsThatNeedAFileSayNoneIsOpen) {
  using namespace std::string_literals;
  // The key strings need the s suffix because Up starts with a zero byte, at which a plain C
  // string would end. In the second case the first P opens the Print menu and the second chooses
  // its print command.
  struct Case {
    std::string keys;
    int highlight;  // the main-bar column back on afterwards
  };
  // Esc, Space and Up are ignored by the wait; Enter ends it.
  for (const Case& c : {Case{" M\x1b \0H\r"s, 16}, Case{" PP\x1b\r"s, 31}}) {
    SCOPED_TRACE(c.keys);
    TestSession fresh;
    fresh.keys.Add(c.keys);
    fresh.keys.RecordScreens(true);
    ProgramEnded end = fresh.RunUntilEnd([](Session& s) { RunFich(s); });
    const auto& screens = fresh.keys.screens();
    // The read that finds no key is recorded too. The last screen is therefore the main bar, and
    // the one before it shows the message as Enter is read.
    const std::string& waiting = screens[screens.size() - 2];
    EXPECT_EQ(DumpRow(waiting, 2), Padded("No Fich file opened!  Press <enter> to continue "));
    EXPECT_EQ(DumpRow(end.screen, 1), Padded("Search  Window  Modify  Files  Print  Exit"));
    EXPECT_EQ(DumpAttr(end.screen, 1, c.highlight), 0x20);
  }
}

// With a single file open, OpenFileLetter names its slot, so the Modify menu follows M directly
// although the file is in slot 2.
TEST_F(MainLoopTest, OneOpenFileIsTakenWithoutAMenu) {
  InitialiseState(t.session);
  OpenSlot(2, "CARDS.FIC");
  ProgramEnded end = RunLoop("M");
  EXPECT_EQ(DumpRow(end.screen, 1), Padded("Add  Edit  Insert  Copy  Move  Delete"));
  EXPECT_EQ(DumpRow(end.screen, 2), Padded("Add record to current Fich file "));
}

// The keys write Esc as octal \033 because a hexadecimal escape would take the E or A after it as
// further digits.
TEST_F(MainLoopTest, ModifyRunsAddAndEditAndReopensOnTheirItem) {
  InitialiseState(t.session);
  ResetWindows(t.session);
  ASSERT_NO_FATAL_FAILURE(testing::OpenNewCardFile(t.session, 0, "CARDS.fic", 100, {"one\r"}));
  RefreshFileFields(t.session);
  // Add stores a record (End) and ends (Abort); Edit opens record 1 and
  // drops it (Abort); Insert only shows the menu again.
  RunLoop("MAnew\r\033E\033AE1\r\033AI");
  // The 256 bytes before the records, then two records of 100: the one created here and the one
  // Add stored. The dropped edit adds nothing.
  EXPECT_EQ(t.files.FileContents("CARDS.fic").size(), 256u + 2 * 100);
  // The item highlighted each time the Modify menu came up.
  std::vector<int> items;
  // First columns of Add, Edit and Insert on the menu row.
  const int columns[] = {0, 5, 11};
  for (const std::string& screen : t.keys.screens()) {
    if (DumpRow(screen, 1) != Padded("Add  Edit  Insert  Copy  Move  Delete")) continue;
    for (int col : columns) {
      // A column is kept only when it differs from the last one. The menu comes up on Add twice,
      // before and after the command, and that counts as a single 0.
      if (DumpAttr(screen, 1, col) == t.session.highlightAttr &&
          (items.empty() || items.back() != col)) {
        items.push_back(col);
      }
    }
  }
  EXPECT_EQ(items, (std::vector<int>{0, 5, 11}));
}

TEST_F(MainLoopTest, TextFilesCannotBeModifiedOrPrinted) {
  InitialiseState(t.session);
  OpenSlot(0, "NOTES.TXT", 'F');
  // M brings the first message and Enter ends it; PP then brings the second, where the keys run
  // out. Screen 1 and the last screen are therefore the two waits.
  RunLoop("M\rPP");
  const auto& screens = t.keys.screens();
  EXPECT_EQ(DumpRow(screens[1], 1),
            Padded("Only Fich file can be modified!  Press <enter> to continue "));
  EXPECT_EQ(DumpRow(screens.back(), 1),
            Padded("Only Fich file can be printed!  Press <enter> to continue "));
}

TEST_F(MainLoopTest, EscLeavesTheFileMenuWithoutAMessage) {
  InitialiseState(t.session);
  OpenSlot(0, "A.FIC");
  OpenSlot(1, "B.FIC");
  // Two open files make Modify ask which one. Esc there gives -1 with no message, so the bar comes
  // straight back.
  ProgramEnded end = RunLoop("M\x1b");
  EXPECT_EQ(DumpRow(ScreenAt(1), 1), Padded("Modify:  P[A.FIC]            S[B.FIC]"));
  // Back on the main bar, with Modify's preview and no message.
  EXPECT_EQ(DumpRow(end.screen, 1), Padded("Search  Window  Modify  Files  Print  Exit"));
  EXPECT_EQ(DumpRow(end.screen, 2), Padded("Modify:  P[A.FIC]            S[B.FIC]"));
}

TEST_F(MainLoopTest, OpenMenuStartsOnTheFirstFreeSlot) {
  struct Case {
    const char* open;
    int column;
  };
  // PT leaves slot 1 free, so Secondary at column 16 is highlighted. S leaves slot 0 free, giving
  // Primary at column 7. PST leaves none free, and the choice falls back to Primary.
  for (const Case& c : {Case{"PT", 16}, Case{"PST", 7}, Case{"S", 7}}) {
    SCOPED_TRACE(c.open);
    TestSession fresh;
    InitialiseState(fresh.session);
    for (const char* p = c.open; *p; ++p) {
      FileSlot& f = fresh.session.storage.slots[*p == 'P' ? 0 : *p == 'S' ? 1 : 2];
      f.status = SlotStatus::kOpen;
      std::strcpy(f.fileName, "X.FIC");
    }
    RefreshFileFields(fresh.session);
    fresh.keys.Add("FO");
    ProgramEnded end = fresh.RunUntilEnd([](Session& s) { MainLoop(s); });
    EXPECT_EQ(DumpRow(end.screen, 1), Padded("Open:  Primary  Secondary  Tertiary  Output  file"));
    EXPECT_EQ(DumpAttr(end.screen, 1, c.column), 0x20);
  }
}

TEST_F(MainLoopTest, OpenWithNoFileGoesStraightToPrimary) {
  InitialiseState(t.session);
  // The reads are the main bar, the Files menu and the name prompt.
  ProgramEnded end = RunLoop("FO");
  // No Open menu: the next key read is the Primary slot's name prompt.
  EXPECT_EQ(t.keys.screens().size(), 3u);
  EXPECT_EQ(DumpRow(end.screen, 1), Padded("Open Primary file "));
  EXPECT_EQ(DumpRow(end.screen, 2), Padded("FILE NAME: "));
}

TEST_F(MainLoopTest, WindowMenuComesBackAfterItsCommands) {
  InitialiseState(t.session);
  // Esc leaves Set's first question for the Window menu; Clear leaves it.
  ProgramEnded end = RunLoop(
      "WS\x1b"
      "C");
  // Screen i is what stood when key i was asked for: 0 is the bar, 1 the Window menu, 2 Set's
  // question and 3 the menu again after Esc.
  EXPECT_EQ(DumpRow(ScreenAt(2), 1), Padded("Number of windows (1-2): "));
  EXPECT_EQ(DumpRow(ScreenAt(3), 1), Padded("Clear  Set  Direct  Format"));
  EXPECT_EQ(DumpRow(end.screen, 1), Padded("Search  Window  Modify  Files  Print  Exit"));
  EXPECT_EQ(DumpAttr(end.screen, 1, 8), 0x20);
}

TEST_F(MainLoopTest, StartupScriptDrivesTheMenusThenHandsOver) {
  // The banner takes the space from the keyboard, then W and C come from the script and Ctrl-Z
  // ends it. The name is in lower case here and in capitals in the next tests, and both are found.
  t.files.PutFile("autofich", std::string("WC\x1a", 3));
  ProgramEnded end = Run(" ");
  EXPECT_EQ(t.session.autoInput.active, YesNo::kNo);
  // Back on the main bar after Window, Clear, now asking the keyboard.
  EXPECT_EQ(DumpRow(end.screen, 1), Padded("Search  Window  Modify  Files  Print  Exit"));
  EXPECT_EQ(DumpAttr(end.screen, 1, 8), 0x20);
}

TEST_F(MainLoopTest, StartupScriptWithoutCtrlZEndsAfterItsLastByte) {
  // The x changes nothing on the bar; E opens the Exit menu. With the script used up, the next
  // read goes to the keyboard, which has no key left.
  t.files.PutFile("AUTOFICH", "xE");
  ProgramEnded end = Run(" ");
  EXPECT_EQ(DumpRow(end.screen, 1), Padded("No  Yes"));
  EXPECT_EQ(DumpAttr(end.screen, 1, 0), 0x20);
}

TEST_F(MainLoopTest, EmptyStartupScriptIsReported) {
  t.files.PutFile("AUTOFICH", "");
  ProgramEnded end = Run(" ");
  // The space went to the banner, so the run ends while this message waits for Enter.
  EXPECT_EQ(DumpRow(end.screen, 2), Padded("Fich file is empty!  Press <enter> to continue "));
  EXPECT_EQ(t.session.autoInput.active, YesNo::kNo);
}

}  // namespace
}  // namespace fich
