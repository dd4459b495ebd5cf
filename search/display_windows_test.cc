/*
 * Runs the window settings code on a test session fed with scripted keys, then compares the window
 * table, the settings and the screen cells with worked-out values. Screens are recorded as keys
 * are read, and the record grows over all runs of one test. A check of a prompt therefore takes
 * the count of screens before a run and adds the key's place in that run, which gives the screen
 * as it stood when that key was asked for.
 */
#include "search/display_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "shell/start_up.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::Padded;
using testing::ProgramEnded;
using testing::TestSession;

// An extended key: 0 and its scan code.
std::string Ext(int scan) {
  // Built by length because the first byte is zero: a string made from a plain literal would end
  // there and lose the scan code.
  std::string key(2, '\0');
  key[1] = static_cast<char>(scan);
  return key;
}

// Kept apart from the keys that follow it: in one literal, a next character such as 'b' or '2'
// would be read as a further hex digit of the escape.
const std::string kEsc = "\x1b";

class DisplayWindowsTest : public ::testing::Test {
 protected:
  DisplayWindowsTest() {
    InitialiseState(s);
    ResetWindows(s);
    t.keys.RecordScreens(true);
  }

  // Sets just what DirectFileDisplay looks at, the status and the name in the prompt; no file is
  // opened. The name must fit the slot's array, as strcpy doesn't check.
  void OpenSlot(int slot, const char* name) {
    s.storage.slots[slot].status = SlotStatus::kOpen;
    std::strcpy(s.storage.slots[slot].fileName, name);
  }

  uint8_t Ch(int row, int col) const { return s.screen.cell(row, col).ch; }

  TestSession t;
  // Bound to a member of t, so t has to stay declared before it.
  Session& s = t.session;
};

// With n top lines, window 1 takes rows 4 to n + 3 and window 2 rows n + 6 to 20; the two rows
// between hold the frames. For n = 14 that is 4 to 17 and 20 to 20, a single line. One window
// needs no Enter, so its result is the key '1' and not 13.
TEST_F(DisplayWindowsTest, SetWindowsLayouts) {
  struct Case {
    std::string keys;
    int count, top1, bottom1, top2, bottom2, result;
  };
  const Case cases[] = {
      {"1", 1, 4, 20, 0, 0, '1'},
      {"21\r", 2, 4, 4, 7, 20, 13},
      {"27\r", 2, 4, 10, 13, 20, 13},
      {"214\r", 2, 4, 17, 20, 20, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // A session for each case, hiding the fixture's, so that no case starts from the windows of
    // the one before.
    TestSession t;
    Session& s = t.session;
    InitialiseState(s);
    ResetWindows(s);
    t.keys.Add(c.keys);
    int result = 0;
    t.RunUntilEnd([&](Session& s) { result = SetWindows(s); });
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(s.windows.windowCount, c.count);
    const int tops[] = {c.top1, c.top2};
    const int bottoms[] = {c.bottom1, c.bottom2};
    for (int w = 1; w <= c.count; ++w) {
      const ScreenRect& r = s.windows.windowRect[w];
      EXPECT_EQ(r.left, 1);
      EXPECT_EQ(r.right, 78);
      EXPECT_EQ(r.top, tops[w - 1]);
      EXPECT_EQ(r.bottom, bottoms[w - 1]);
      EXPECT_EQ(s.windows.windowHeight[w], bottoms[w - 1] - tops[w - 1] + 1);
      EXPECT_EQ(s.windows.windowWidth[w], 78);
      // Single frames one row above and below, in columns 0 and 79.
      EXPECT_EQ(s.screen.cell(r.top - 1, 0).ch, 0xDA);
      EXPECT_EQ(s.screen.cell(r.top - 1, 40).ch, 0xC4);
      EXPECT_EQ(s.screen.cell(r.bottom + 1, 79).ch, 0xD9);
      EXPECT_EQ(s.screen.cell(r.top, 0).ch, 0xB3);
      EXPECT_EQ(s.screen.cell(r.bottom, 79).ch, 0xB3);
    }
  }
}

// One top line puts window 1 on row 4 alone, its lower frame on row 5 and window 2's upper frame
// on row 6. Both rows lie inside the single window 4 to 20, where just the side lines may remain.
TEST_F(DisplayWindowsTest, BackToOneWindowBlanksTheFramesBetween) {
  t.RunReadingEveryKey("21\r", [](Session& s) { SetWindows(s); });
  t.RunReadingEveryKey("1", [](Session& s) { SetWindows(s); });
  EXPECT_EQ(s.windows.windowCount, 1);
  for (int row = 5; row <= 6; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Ch(row, 0), 0xB3);
    EXPECT_EQ(Ch(row, 79), 0xB3);
    for (int col = 1; col <= 78; ++col) ASSERT_EQ(Ch(row, col), ' ') << col;
  }
}

TEST_F(DisplayWindowsTest, RefusedAnswersAndEsc) {
  // Esc at the first prompt changes nothing.
  int result = 0;
  t.RunReadingEveryKey("x" + kEsc, [&](Session& s) { result = SetWindows(s); });
  EXPECT_EQ(result, 27);
  EXPECT_EQ(s.windows.windowCount, 1);

  // Keys 0-1: x, 2; 2-3: 0 Enter; 4-6: 15 Enter; 7-9: ab Enter; 10: Esc;
  // 11: 2; 12-13: 3 Enter.
  t.RunReadingEveryKey("x20\r15\rab\r" + kEsc + "23\r",
                       [&](Session& s) { result = SetWindows(s); });
  EXPECT_EQ(result, 13);
  EXPECT_EQ(s.windows.windowCount, 2);
  // Three top lines: 3 + 3 = 6 and 3 + 6 = 9.
  EXPECT_EQ(s.windows.windowRect[1].bottom, 6);
  EXPECT_EQ(s.windows.windowRect[2].top, 9);

  const size_t first = 2;  // the screens of the first run's two key reads
  EXPECT_EQ(t.ScreenRow(first + 2, 1), Padded("Number of lines in top window (1-14) "));
  // A refused answer is no longer shown when the field is asked again.
  EXPECT_EQ(t.ScreenRow(first + 7, 1).substr(39, 3), "   ");
  // Key 11 comes right after Esc at the lines field, which leads back to the first question
  // instead of leaving SetWindows.
  EXPECT_EQ(t.ScreenRow(first + 11, 1), Padded("Number of windows (1-2): "));
}

TEST_F(DisplayWindowsTest, DirectWithOneWindowSetsEveryFileToTheTop) {
  OpenSlot(0, "CARDS.FIC");
  s.windowSettings.slotWindow[0] = 2;
  s.windowSettings.slotWindow[1] = 2;
  // No keys are given: with one window there is nothing to choose, and closed slots are set as
  // well.
  t.RunReadingEveryKey("", [](Session& s) { DirectFileDisplay(s, 'D'); });
  for (int slot = 0; slot < kSlotCount; ++slot) EXPECT_EQ(s.windowSettings.slotWindow[slot], 1);
}

TEST_F(DisplayWindowsTest, DirectAndFormatAskEachOpenFile) {
  OpenSlot(0, "CARDS.FIC");
  OpenSlot(2, "NOTES.TXT");
  s.windowSettings.slotWindow[1] = 2;  // a closed slot is left alone
  // Two windows are needed here, or Direct would return without asking.
  t.RunReadingEveryKey("23\r", [](Session& s) { SetWindows(s); });
  const size_t before = t.keys.screens().size();

  // Keys 0-2 for P: x and Esc are ignored, b; key 3 for T.
  t.RunReadingEveryKey("x" + kEsc + "bT", [](Session& s) { DirectFileDisplay(s, 'D'); });
  EXPECT_EQ(s.windowSettings.slotWindow[0], 2);
  EXPECT_EQ(s.windowSettings.slotWindow[1], 2);
  EXPECT_EQ(s.windowSettings.slotWindow[2], 1);
  EXPECT_EQ(t.ScreenRow(before, 1), Padded("Display file P[CARDS.FIC] to (T)op/(B)ottom window "));
  EXPECT_EQ(t.ScreenRow(before + 3, 1),
            Padded("Display file T[NOTES.TXT] to (T)op/(B)ottom window "));

  // The Down arrow's second byte, 80, is the letter P.
  t.RunReadingEveryKey(Ext(80) + "s", [](Session& s) { DirectFileDisplay(s, 'F'); });
  EXPECT_EQ(s.windowSettings.slotFormat[0], WindowFormat::kPage);
  EXPECT_EQ(s.windowSettings.slotFormat[2], WindowFormat::kScroll);
  // The Direct run read four keys, so Format's first prompt is four screens on.
  EXPECT_EQ(t.ScreenRow(before + 4, 1),
            Padded("Display file P[CARDS.FIC] in (S)croll/(P)age format "));
}

TEST_F(DisplayWindowsTest, LineAdvanceWaitsOnceTheWindowIsFull) {
  t.RunReadingEveryKey("23\r", [](Session& s) { SetWindows(s); });  // window 1: rows 4-6
  const size_t before = t.keys.screens().size();
  SetCursor(s, 6, 1);
  WriteChars(s, 1, 'A');
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(WindowNewLine(s, 1, 1), 'Y');
    // One row up each time, and out of the window at the third.
    for (int row = 3; row <= 7; ++row) {
      // The mark starts on row 6 and goes to 5, then 4; the third advance would put it on row 3,
      // the frame's, so it must be gone.
      EXPECT_EQ(Ch(row, 1) == 'A', row == 5 - i && row >= 4) << i << row;
    }
  }
  EXPECT_EQ(t.keys.screens().size(), before);  // no key read
  EXPECT_EQ(s.windows.windowLine[1], 3);

  struct Case {
    std::string keys;
    int result;
    bool scrolled;
  };
  // Up (and H) would show no line: they are ignored like any other key.
  const Case cases[] = {
      {Ext(72).append(kEsc), 27, false},
      {kEsc, 27, false},
      {std::string("x").append(Ext(80)), 80, true},
      {"p", 80, true},
      {std::string("H").append(Ext(80)), 80, true},
      {Ext(75).append("h").append(Ext(72)).append("P"), 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    // Marked afresh for each case, since a case that scrolls moves B to row 5 and blanks row 6.
    SetCursor(s, 5, 1);
    WriteChars(s, 1, 'A');
    SetCursor(s, 6, 1);
    WriteChars(s, 1, 'B');
    const size_t read = t.keys.screens().size();
    int result = 0;
    t.RunReadingEveryKey(c.keys, [&](Session& s) { result = WindowNewLine(s, 1, 1); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Ch(5, 1), c.scrolled ? 'B' : 'A');
    EXPECT_EQ(Ch(6, 1), c.scrolled ? ' ' : 'B');
    // Full, it stays full: the next advance waits again.
    EXPECT_EQ(s.windows.windowLine[1], 3);
    const std::string& screen = t.keys.screens().at(read);
    EXPECT_EQ(testing::DumpRow(screen, 22),
              "Press \u2193 for more text,   <ESC> to quit" + std::string(42, ' '));
    // Column 79 lies past the 38 characters of text, so this shows that the whole row is
    // highlighted.
    EXPECT_EQ(testing::DumpAttr(screen, 22, 79), s.highlightAttr);
    EXPECT_NE(screen.find("cursor 25 0"), std::string::npos);
    // The prompt is wiped after Esc too, not just after Down.
    EXPECT_EQ(t.Row(22), std::string(80, ' '));
  }
}

}  // namespace
}  // namespace fich
