// Runs the fich program itself with keys on standard input, as a script
// would, and reads the screen it leaves in FICH_SCREEN.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::DumpAttr;
using fich::testing::DumpRow;
using fich::testing::Outcome;
using fich::testing::Padded;

using HeadlessTest = fich::testing::ProgramTest;

TEST_F(HeadlessTest, HelpAndVersion) {
  Outcome help = Run("", {}, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("FICH_PRINTER"), std::string::npos);
  Outcome shortHelp = Run("", {}, {"-h"});
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.output, help.output);
  Outcome version = Run("", {}, {"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 can match only at the very start, so this checks the prefix and leaves
  // the version number free to change.
  EXPECT_EQ(version.output.rfind("fich ", 0), 0u);
  // Anything else is refused before the screen starts.
  for (const char* word : {"bogus", "-x", "FIND"}) {
    Outcome wrong = Run("", {}, {word});
    EXPECT_EQ(wrong.status, 2) << word;
    EXPECT_EQ(wrong.errors,
              std::string("fich: unknown command or option '") + word + "' (see fich --help)\n");
    EXPECT_EQ(wrong.output, "") << word;
  }
}

TEST_F(HeadlessTest, EndOfInputAtTheBannerKeepsTheScreen) {
  Outcome o = Run("");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
  // Column 38, after the frame's ║ of three bytes at column 14.
  EXPECT_EQ(DumpRow(o.screen, 7).find("Fich"), 38u + 2);
  EXPECT_NE(DumpRow(o.screen, 22).find("Press any key to continue"), std::string::npos);
  // 25 rows, the separator, 25 attribute rows and the cursor line.
  EXPECT_EQ(std::count(o.screen.begin(), o.screen.end(), '\n'), 52);
  // Dump rows count from 0: the text is rows 0-24, the separator row 25, the attributes rows
  // 26-50, and the cursor line row 51.
  EXPECT_EQ(DumpRow(o.screen, 25), "--");
  EXPECT_EQ(DumpRow(o.screen, 51), "cursor 22 53");
}

// The space answers the banner; the input then ends in the main menu, hence status 2 and a kept
// screen.
TEST_F(HeadlessTest, FirstScreenAfterAKey) {
  Outcome o = Run(" ");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(DumpRow(o.screen, 0), Padded("Files: "));
  EXPECT_EQ(DumpRow(o.screen, 1), Padded("Search  Window  Modify  Files  Print  Exit"));
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Open  Info  Dir  Path  Copy  Move"));
  // Column 24 is the F of Files: Search, Window and Modify take 6 letters and 2 spaces each, 3 * 8
  // = 24.
  EXPECT_EQ(DumpAttr(o.screen, 1, 24), 0x20);
  EXPECT_EQ(DumpRow(o.screen, 51), "cursor 25 0");
}

TEST_F(HeadlessTest, NoColorHighlightsInReverse) {
  Outcome o = Run(" ", {"NO_COLOR=1"});
  EXPECT_EQ(DumpAttr(o.screen, 1, 24), 0x70);
  EXPECT_EQ(DumpAttr(o.screen, 2, 0), 0x70);
}

TEST_F(HeadlessTest, ExitThroughTheMenu) {
  // Space leaves the banner, E picks Exit and Y confirms. The program ends before it runs out of
  // keys, so the status is 0, not 2.
  Outcome o = Run(" EY");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.errors, "");
  for (int row = 0; row < 24; ++row) EXPECT_EQ(DumpRow(o.screen, row), Padded("")) << row;
  EXPECT_EQ(DumpRow(o.screen, 51), "cursor 0 0");
}

TEST_F(HeadlessTest, ModifyWithNoFileWaitsForEnter) {
  // Esc and the space after it do not dismiss the message: it is still on row 2 when the input
  // ends.
  Outcome o = Run(" M\x1b ");
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("No Fich file opened!  Press <enter> to continue "));
}

TEST_F(HeadlessTest, StartupScriptAnswersTheFirstMenus) {
  // A file name that differs in case is found all the same.
  WriteFile("Autofich", "E\x1a");
  // Standard input holds just the banner's key, so the E that brings up the Exit question must
  // come from the script.
  Outcome o = Run(" ");
  EXPECT_EQ(DumpRow(o.screen, 1), Padded("No  Yes"));
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Do not exit; continue Fich "));
}

TEST_F(HeadlessTest, EmptyStartupScriptIsReported) {
  // An empty script differs from an absent one, with which the menu comes up without a message.
  WriteFile("AUTOFICH", "");
  Outcome o = Run(" ");
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Fich file is empty!  Press <enter> to continue "));
}

TEST_F(HeadlessTest, TerminationSignalsEndTheProgramWithTheScreen) {
  for (int signo : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    int input;
    // The write end stays open until the program has finished; closed sooner, the end of input
    // could end the run with status 2 before the signal does.
    pid_t pid = Start({}, {}, &input);
    ASSERT_EQ(write(input, " ", 1), 1);
    ASSERT_TRUE(WaitUntilWaitingForKey(pid));
    kill(pid, signo);
    Outcome o = Finish(pid);
    close(input);
    // For example 128 + 15 = 143 for SIGTERM and 128 + 1 = 129 for SIGHUP.
    EXPECT_EQ(o.status, 128 + signo);
    EXPECT_EQ(DumpRow(o.screen, 25), "--");
  }
}

}  // namespace
