// Start-up scripts run by the fich program itself, headless: a script that
// cannot answer a question hands it to the keyboard, so the program waits
// for keys (and a signal ends it) instead of asking the same question for
// ever.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "testing/card_files.h"
#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::CardFileBytes;
using fich::testing::DumpRow;
using fich::testing::Outcome;
using fich::testing::Padded;

const char kKeyPrompt[] = "Enter Key:  ";
const char kPrinterForm[] =
    "Printer: 1    Page len: 66   LM:  1   RM: 80   TM:   6  BM:   6  Form (Y/N): N";

class ScriptTest : public fich::testing::ProgramTest {
 protected:
  // The card file NOTES with two records, indexed by a run of its own.
  void WriteNotes() {
    WriteFile("NOTES.fic", CardFileBytes("NOTES.fic", 128, {"the zebra card", "the lion card"}));
    // The missing index is reported (Enter) and built (Y); then Exit.
    ASSERT_EQ(Run(" FONOTES\r\rYEY").status, 0);
  }

  // Starts fich on the script `script` with the banner's key and `keys`
  // sent and the input kept open, and waits until it has read them all and
  // then waits for the next key. A program that never gets there is
  // killed, so the test goes on; false then.
  bool StartWaiting(const std::string& script, pid_t* pid, int* input,
                    const std::string& keys = "") {
    WriteFile("AUTOFICH", script);
    *pid = Start({}, {}, input);
    const std::string sent = " " + keys;
    EXPECT_EQ(write(*input, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    // Until the keys are read, a key wait seen may be the banner's.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int unread = 1;
    while (unread > 0 && std::chrono::steady_clock::now() < deadline) {
      if (ioctl(*input, FIONREAD, &unread) != 0) break;
      if (unread > 0) usleep(10000);
    }
    if (unread == 0 && WaitUntilWaitingForKey(*pid)) return true;
    kill(*pid, SIGKILL);
    return false;
  }
};

// Scripts after which a question is asked again with no menu answer in
// between: asked again, it reads the keyboard rather than the same text.
struct WaitCase {
  const char* name;
  std::string script;
  const char* row1;  // what row 1 shows while the program waits
};

const WaitCase kWaitCases[] = {
    {"a search with no hit", std::string("FONOTES\0Szzzqqq\0", 16), kKeyPrompt},
    {"a key too short", std::string("FONOTES\0Sab\0", 12), kKeyPrompt},
    {"Print, Set", std::string("PS\0", 3), kPrinterForm},
};

TEST_F(ScriptTest, AQuestionTheScriptAnsweredAlreadyWaitsForKeys) {
  ASSERT_NO_FATAL_FAILURE(WriteNotes());
  for (const WaitCase& c : kWaitCases) {
    SCOPED_TRACE(c.name);
    pid_t pid;
    int input;
    EXPECT_TRUE(StartWaiting(c.script, &pid, &input)) << "it never waited for a key";
    close(input);
    Outcome o = Finish(pid);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
    EXPECT_EQ(DumpRow(o.screen, 1), Padded(c.row1));
  }
}

TEST_F(ScriptTest, ATerminationSignalEndsAScriptThatWaits) {
  ASSERT_NO_FATAL_FAILURE(WriteNotes());
  for (const WaitCase& c : kWaitCases) {
    SCOPED_TRACE(c.name);
    pid_t pid;
    int input;
    EXPECT_TRUE(StartWaiting(c.script, &pid, &input)) << "it never waited for a key";
    kill(pid, SIGTERM);
    Outcome o = Finish(pid);
    close(input);
    EXPECT_EQ(o.status, 128 + SIGTERM);
    // The careful end leaves the screen.
    EXPECT_EQ(DumpRow(o.screen, 1), Padded(c.row1));
  }
}

TEST_F(ScriptTest, ATerminationSignalWhileAScriptWaitsClosesItsFiles) {
  ASSERT_NO_FATAL_FAILURE(WriteNotes());
  // Files, Open, Output (its name, Delete and no printing come from the
  // keyboard); the key zebra; at its hit Write, then Search on; the key ab,
  // too short, and then the empty text, also too short: the key prompt
  // then waits for keys.
  const std::string script("FONOTES\0FOOSzebra\0WSab\0", 24);
  pid_t pid;
  int input;
  ASSERT_TRUE(StartWaiting(script, &pid, &input, "\rdn")) << "it never waited for a key";
  kill(pid, SIGTERM);
  Outcome o = Finish(pid);
  close(input);
  EXPECT_EQ(o.status, 128 + SIGTERM);
  EXPECT_EQ(DumpRow(o.screen, 1), Padded(kKeyPrompt));
  // The record written, which the output file held back, is out on disk.
  EXPECT_EQ(ReadFile("NOTES.out"), "the zebra card\r\n");
}

// A script that cannot answer the file name prompt hands it to the
// keyboard: the name typed opens the file.
TEST_F(ScriptTest, AFileNamePromptTheScriptCannotAnswerTakesTheTypedName) {
  ASSERT_NO_FATAL_FAILURE(WriteNotes());
  struct Case {
    const char* name;
    std::string script;
  } cases[] = {
      {"the script ends right before the prompt", "FO"},
      {"a Ctrl-Z as the prompt's first byte",
       "FO\x1a"
       "EY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("AUTOFICH", c.script);
    Outcome o = Run(" NOTES\r");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(DumpRow(o.screen, 0), Padded("Files:  P[NOTES.fic]"));
    EXPECT_EQ(DumpRow(o.screen, 1), Padded("Search  Window  Modify  Files  Print  Exit"));
  }
}

}  // namespace
