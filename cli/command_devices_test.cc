/*
 * Tests MessageKeys, a key source that answers a program's waits by reading its screen. Show
 * paints rows into a ScreenModel, ReadKey looks for a prompt there, and the text before an <enter>
 * prompt goes to the callback given at construction. A wait for <enter> is answered with Enter and
 * a yes/no question with N; a wait it cannot answer ends the input and makes stuck() true.
 */
#include "cli/command_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"

namespace fich {
namespace {

// Writes `text` at (row, 0) of `screen`.
void Show(ScreenModel& screen, int row, const std::string& text) {
  screen.SetCursor(row, 0);
  for (char c : text) screen.PutChar(static_cast<uint8_t>(c));
}

TEST(MessageKeysTest, WaitsAreAnsweredAndTheirMessagesTold) {
  struct Case {
    std::vector<std::pair<int, std::string>> rows;  // what the screen holds
    KeyEvent event;
    uint8_t key;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {{{2, "Unable to open index file!  Press <enter> to continue "}},
       KeyEvent::kByte,
       kKeyEnter,
       {"Unable to open index file!"}},
      // Progress on another row is no message; a message on row 22 is.
      {{{2, "Adding Record # 12 in P[A.fic]"},
        {22, "Error writing record: disk full  Press <enter> to continue "}},
       KeyEvent::kByte,
       kKeyEnter,
       {"Error writing record: disk full"}},
      // A long message has its prompt on the row below.
      {{{22, "Record is longer than the file's records! Shorten it or Abort  "},
        {23, "Press <enter> to continue "}},
       KeyEvent::kByte,
       kKeyEnter,
       {"Record is longer than the file's records! Shorten it or Abort"}},
      {{{2, "Index file? (Y/N) "}}, KeyEvent::kByte, 'N', {}},
      {{{2, "Unable to open file.  Do you want to build the file? (y/n) "}},
       KeyEvent::kByte,
       'N',
       {}},
      // Anything else cannot be answered: the program is to end.
      {{{1, "FILE NAME: "}}, KeyEvent::kInputEnded, 0, {"cannot answer: FILE NAME:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.back().second);
    std::vector<std::string> told;
    MessageKeys keys([&](const std::string& m) { told.push_back(m); }, nullptr);
    ScreenModel screen;
    for (const auto& [row, text] : c.rows) Show(screen, row, text);
    const KeyRead read = keys.ReadKey(screen);
    EXPECT_EQ(read.event, c.event);
    // A case that ends the input has 0 as a filler key, so the byte is compared just where one is
    // expected.
    if (c.event == KeyEvent::kByte) {
      EXPECT_EQ(read.byte, c.key);
    }
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(keys.messages(), static_cast<int>(c.told.size()));
    EXPECT_EQ(keys.stuck(), c.event != KeyEvent::kByte);
  }
}

// The screen is not cleared between the two reads, so the second ReadKey meets both prompts, on
// rows 2 and 22, and must tell just the new one.
TEST(MessageKeysTest, AMessageStillStandingIsToldOnce) {
  std::vector<std::string> told;
  MessageKeys keys([&](const std::string& m) { told.push_back(m); }, nullptr);
  ScreenModel screen;
  Show(screen, 2, "First failure  Press <enter> to continue ");
  keys.ReadKey(screen);
  Show(screen, 22, "Second failure  Press <enter> to continue ");
  keys.ReadKey(screen);
  EXPECT_EQ(told, (std::vector<std::string>{"First failure", "Second failure"}));
}

TEST(MessageKeysTest, ATerminationSignalEndsTheWait) {
  MessageKeys keys([](const std::string&) {}, [] { return 15; });
  ScreenModel screen;
  Show(screen, 2, "A message  Press <enter> to continue ");
  // Both calls are made before the loop body first runs. The prompt on the screen could be
  // answered with Enter, yet ReadKey must report the pending signal 15 instead.
  for (const KeyRead read : {keys.PollTermination(), keys.ReadKey(screen)}) {
    EXPECT_EQ(read.event, KeyEvent::kSignal);
    EXPECT_EQ(read.signal, 15);
  }
}

}  // namespace
}  // namespace fich
