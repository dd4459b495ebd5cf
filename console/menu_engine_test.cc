#include "console/menu_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "session.h"
#include "shell/start_up.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::ScriptedKeys;

// The engine on the program's own menu table.
class MenuEngineTest : public ::testing::Test {
 protected:
  MenuEngineTest() { InitialiseState(session); }

  void OpenSlot(int slot, const char* name) {
    session.storage.slots[slot].status = SlotStatus::kOpen;
    std::strcpy(session.storage.slots[slot].fileName, name);
  }

  testing::TestSession t;
  ScriptedKeys& keys = t.keys;
  Session& session = t.session;
};

struct SelectCase {
  const char* name;
  int start;
  std::string keys;
  int answer;
};

const std::string kLeftKey("\0\x4b", 2);
const std::string kRightKey("\0\x4d", 2);
const std::string kUpKey("\0\x48", 2);
const std::string kDownKey("\0\x50", 2);
const std::string kF3Key("\0\x3d", 2);

TEST_F(MenuEngineTest, SelectMenuAnswersFromKeys) {
  // The Window menu: Clear, Set, Direct, Format.
  const SelectCase cases[] = {
      {"enter takes the highlighted item", 1, "\r", 'S'},
      {"right moves on", 0, kRightKey + kRightKey + "\r", 'D'},
      {"right on the last wraps to the first", 3, kRightKey + "\r", 'C'},
      {"left on the first wraps to the last", 0, kLeftKey + "\r", 'F'},
      {"backspace moves left", 2, "\b\r", 'S'},
      {"space moves right", 0, " \r", 'S'},
      {"a lower-case letter answers at once", 0, "f", 'F'},
      {"a letter needs no highlight", 3, "C", 'C'},
      {"esc", 2, "\x1b", 27},
      {"arrows up and down, F3 and digits are ignored", 0, kUpKey + kDownKey + kF3Key + "12x\r",
       'C'},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.name);
    keys.Add(c.keys);
    Menu& m = session.menus.window;
    EXPECT_EQ(SelectMenu(session, m.line, c.start, 1, 0, m.help), c.answer);
    EXPECT_EQ(keys.remaining(), 0u);
  }
}

TEST_F(MenuEngineTest, SelectMenuDrawsLineHighlightAndHelpRow) {
  keys.RecordScreens(true);
  keys.Add(kRightKey + "\x1b");
  Menu& m = session.menus.mainBar;
  ClearWorkArea(session);
  SelectMenu(session, m.line, 3, 1, 0, m.help);
  // One read for Right's two bytes each, one for Esc.
  ASSERT_EQ(keys.screens().size(), 3u);
  // The rows of the first recorded screen: the main bar and the Files
  // preview on a highlighted help row.
  EXPECT_EQ(t.ScreenRow(0, 1), "Search  Window  Modify  Files  Print  Exit" + std::string(38, ' '));
  // After Esc the last item shown (Print) is back to normal.
  EXPECT_EQ(t.Row(2, 0, 36), "Print  Set" + std::string(26, ' '));
  EXPECT_EQ(t.Attr(2, 0), 0x20);
  EXPECT_EQ(t.Attr(2, 79), 0x20);
  EXPECT_EQ(t.Attr(1, 31), 0x02);
  EXPECT_EQ(t.Attr(1, 24), 0x02);
}

TEST_F(MenuEngineTest, HighlightCoversTheLabelOnly) {
  ClearWorkArea(session);
  Menu& m = session.menus.mainBar;
  SetCursor(session, 1, 0);
  PrintMenuText(session, m.line.bytes);
  HighlightItem(session, m.line, 3, 0x20, 1, 0);
  for (int c = 24; c < 29; ++c) EXPECT_EQ(t.Attr(1, c), 0x20) << c;
  EXPECT_EQ(t.Attr(1, 29), 0x02);
  EXPECT_EQ(t.Attr(1, 23), 0x02);

  // A file label of 17 characters is highlighted over its first 15.
  OpenSlot(0, "ABCDEFGHIJ.FIC");
  RefreshFileFields(session);
  ClearWorkArea(session);
  Menu& modify = session.menus.fileChoice[kModifyFileLine];
  SetCursor(session, 1, 0);
  PrintMenuText(session, modify.line.bytes);
  HighlightItem(session, modify.line, 0, 0x20, 1, 0);
  EXPECT_EQ(t.Row(1, 9, 17), "P[ABCDEFGHIJ.FIC]");
  EXPECT_EQ(t.Attr(1, 9 + 14), 0x20);
  EXPECT_EQ(t.Attr(1, 9 + 15), 0x02);
}

TEST_F(MenuEngineTest, StartupScriptAnswersMenusWithoutDrawing) {
  AutoInput& a = session.autoInput;
  const char script[] = "xF\x1a";
  std::memcpy(a.buffer, script, 3);
  a.length = 3;
  a.active = YesNo::kYes;
  ClearWorkArea(session);
  Menu& m = session.menus.mainBar;
  EXPECT_EQ(SelectMenu(session, m.line, 3, 1, 0, m.help), 'x');
  EXPECT_EQ(SelectMenu(session, m.line, 3, 1, 0, m.help), 'F');
  EXPECT_EQ(t.Row(1), std::string(80, ' '));
  // Ctrl-Z hands over to the keyboard in the same question.
  keys.Add("w");
  EXPECT_EQ(SelectMenu(session, m.line, 3, 1, 0, m.help), 'W');
  EXPECT_EQ(a.active, YesNo::kNo);

  // A script without Ctrl-Z ends after its last byte.
  a.buffer[0] = 'E';
  a.length = 1;
  a.position = 0;
  a.active = YesNo::kYes;
  EXPECT_EQ(SelectMenu(session, m.line, 3, 1, 0, m.help), 'E');
  keys.Add("\x1b");
  EXPECT_EQ(SelectMenu(session, m.line, 3, 1, 0, m.help), 27);
  EXPECT_EQ(a.active, YesNo::kNo);
}

// A UTF-8 character in the script is no menu letter: passed over whole, as
// a typed one is; any other byte above 127 is an answer as before.
TEST_F(MenuEngineTest, TheScriptPassesOverAUtf8CharacterInAMenu) {
  AutoInput& a = session.autoInput;
  const char script[] =
      "\xC3\xA9"
      "F"
      "\xE6\x9D\xB1\x82";
  const int length = sizeof script - 1;
  std::memcpy(a.buffer, script, length);
  a.length = length;
  a.active = YesNo::kYes;
  Menu& m = session.menus.mainBar;
  EXPECT_EQ(SelectMenu(session, m.line, 3, 1, 0, m.help), 'F');
  EXPECT_EQ(SelectMenu(session, m.line, 3, 1, 0, m.help), 0x82);
  EXPECT_EQ(a.position, length);
}

// Keys that bring a termination request at the first poll and no key.
class TerminationAsked : public KeySource {
 public:
  KeyRead ReadKey(const ScreenModel&) override { return KeyRead{KeyEvent::kInputEnded, 0, 0}; }
  KeyRead PollTermination() override { return KeyRead{KeyEvent::kSignal, 0, 15}; }
};

TEST_F(MenuEngineTest, AMenuAnsweredFromTheScriptEndsOnATerminationSignal) {
  TerminationAsked signalled;
  session.dev.keys = &signalled;
  AutoInput& a = session.autoInput;
  a.buffer[0] = 'F';
  a.length = 1;
  a.active = YesNo::kYes;
  Menu& m = session.menus.mainBar;
  testing::ProgramEnded end =
      t.RunUntilEnd([&](Session& s) { SelectMenu(s, m.line, 3, 1, 0, m.help); });
  EXPECT_EQ(end.status, 128 + 15);
}

}  // namespace
}  // namespace fich
