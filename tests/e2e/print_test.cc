// Runs the fich program headless and prints a record from the browse menu
// through a print command: a command that fails is shown as a printer that
// is not ready, with the first line of its error output, once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testing/card_files.h"
#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::CardFileBytes;
using fich::testing::DumpRow;
using fich::testing::Outcome;
using fich::testing::Padded;

class HeadlessPrintTest : public fich::testing::ProgramTest {
 protected:
  // A new card file without its index; the banner; Files, Open, the name;
  // Enter after the missing index is reported, Y builds it; Search smith;
  // Print; then `after`.
  Outcome PrintFirstHit(const std::string& printer, const std::string& after) {
    WriteFile("CARDS.fic", CardFileBytes("CARDS.fic", 128, {"Smith in London", "Jones in Paris"}));
    std::remove((dir_ + "/CARDS.map").c_str());
    return Run(" FOCARDS\r\rYSsmith\rP" + after, {"FICH_PRINTER=" + printer});
  }
};

const std::string kBrowseMenu = "Search  Edit  Forward  Backward  Goto  Print  Write  Quit";

TEST_F(HeadlessPrintTest, FailingPrintCommandIsReportedWithItsError) {
  // The key wait after Print shows the failure and waits for Enter.
  Outcome o = PrintFirstHit("|echo no queue >&2; exit 1", "");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
  EXPECT_EQ(DumpRow(o.screen, 22), Padded("Printer is not ready! Press <enter> to continue "));
  EXPECT_EQ(DumpRow(o.screen, 23), Padded("no queue"));

  // Enter gives the browse menu back as it stood; the failure is not shown
  // again, at the key waits after it or at the end.
  o = PrintFirstHit("|echo no queue >&2; exit 1", "\r");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
  EXPECT_EQ(DumpRow(o.screen, 22), Padded(kBrowseMenu));
  EXPECT_EQ(DumpRow(o.screen, 23), Padded("Continue search "));
}

TEST_F(HeadlessPrintTest, PrintCommandThatSucceedsShowsNothing) {
  Outcome o = PrintFirstHit("|cat > printed.txt", "");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
  EXPECT_EQ(DumpRow(o.screen, 22), Padded(kBrowseMenu));
  EXPECT_EQ(ReadFile("printed.txt"), std::string(6, '\n') + "Smith in London\n");
}

}  // namespace
