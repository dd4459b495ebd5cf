// The messages a user meets, each with its Enter prompt, as the fich
// program shows them headless: neither the message nor the prompt is broken
// over two rows.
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

using MessagesEndToEndTest = fich::testing::ProgramTest;

TEST_F(MessagesEndToEndTest, EveryMessageAndItsPromptFitTheirRows) {
  const std::string prompt = "Press <enter> to continue ";
  struct Case {
    const char* what;
    std::string keys;  // the input ends at the message's wait
    int row;           // the message's row
    std::string message;
    int promptRow;  // the row the prompt starts
  };
  const Case cases[] = {
      // Add in a file of 32-character records, 50 typed, then End.
      {"a record longer than the file's", " FOCARDS\rMA" + std::string(50, 'x') + "\x1b" + "E", 22,
       "Record is longer than the file's records! Shorten it or Abort  ", 23},
      {"a key with a wildcard", " FOCARDS\rSab*c\r", 2, "* + ? cannot be used in a search:  ", 2},
      {"an Edit past the last record", " FOCARDS\rME9\r", 2, "Record not present in file.  ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("CARDS.fic", CardFileBytes("CARDS.fic", 32, {"one"}));
    ASSERT_EQ(Run("", {}, {"index", "CARDS.fic"}).status, 0);
    Outcome o = Run(c.keys);
    EXPECT_EQ(o.status, 2);
    if (c.promptRow == c.row) {
      EXPECT_EQ(DumpRow(o.screen, c.row), Padded(c.message + prompt));
    } else {
      EXPECT_EQ(DumpRow(o.screen, c.row), Padded(c.message));
      EXPECT_EQ(DumpRow(o.screen, c.promptRow), Padded(prompt));
    }
    // Nothing ran on into the row after.
    if (c.row == 22) {
      EXPECT_EQ(DumpRow(o.screen, 24), Padded(""));
    }
  }
}

}  // namespace
