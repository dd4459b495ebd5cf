// Runs the fich program itself with keys on standard input, as a script
// would, and reads the screen it leaves in FICH_SCREEN.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_session.h"

namespace {

using fich::testing::DumpAttr;
using fich::testing::DumpRow;

std::string Padded(const std::string& text) {
  return (text + std::string(80, ' ')).substr(0, 80);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  int status = -1;
  std::string screen;
  std::string errors;
  std::string output;
};

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fich-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << bytes;
  }

  // Starts fich in the test folder with `env` added; its standard input is
  // a pipe whose write end is returned in *input.
  pid_t Start(const std::vector<std::string>& args,
              const std::vector<std::string>& env, int* input) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(120);
      dup2(fds[0], 0);
      close(fds[0]);
      close(fds[1]);
      int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      setenv("FICH_SCREEN", "screen.txt", 1);
      setenv("FICH_PRINTER", "printer.txt", 1);
      unsetenv("NO_COLOR");
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv{const_cast<char*>(FICH_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(FICH_BINARY, argv.data());
      _exit(121);
    }
    close(fds[0]);
    *input = fds[1];
    return pid;
  }

  Outcome Finish(pid_t pid) {
    Outcome o;
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.screen = ReadFile(dir_ + "/screen.txt");
    o.errors = ReadFile(dir_ + "/stderr.txt");
    o.output = ReadFile(dir_ + "/stdout.txt");
    return o;
  }

  Outcome Run(const std::string& keys, const std::vector<std::string>& env = {},
              const std::vector<std::string>& args = {}) {
    int input;
    pid_t pid = Start(args, env, &input);
    EXPECT_EQ(write(input, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(input);
    return Finish(pid);
  }

  std::string dir_;
};

TEST_F(HeadlessTest, HelpAndVersion) {
  Outcome help = Run("", {}, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("FICH_PRINTER"), std::string::npos);
  Outcome version = Run("", {}, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("fich ", 0), 0u);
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
  EXPECT_EQ(DumpRow(o.screen, 25), "--");
  EXPECT_EQ(DumpRow(o.screen, 51), "cursor 22 53");
}

TEST_F(HeadlessTest, FirstScreenAfterAKey) {
  Outcome o = Run(" ");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(DumpRow(o.screen, 0), Padded("Files: "));
  EXPECT_EQ(DumpRow(o.screen, 1), Padded("Search  Window  Modify  Files  Print  Exit"));
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Open  Info  Dir  Path  Copy  Move"));
  EXPECT_EQ(DumpAttr(o.screen, 1, 24), 0x20);
  EXPECT_EQ(DumpRow(o.screen, 51), "cursor 25 0");
}

TEST_F(HeadlessTest, NoColorHighlightsInReverse) {
  Outcome o = Run(" ", {"NO_COLOR=1"});
  EXPECT_EQ(DumpAttr(o.screen, 1, 24), 0x70);
  EXPECT_EQ(DumpAttr(o.screen, 2, 0), 0x70);
}

TEST_F(HeadlessTest, ExitThroughTheMenu) {
  Outcome o = Run(" EY");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.errors, "");
  for (int row = 0; row < 24; ++row) EXPECT_EQ(DumpRow(o.screen, row), Padded("")) << row;
  EXPECT_EQ(DumpRow(o.screen, 51), "cursor 0 0");
}

TEST_F(HeadlessTest, ModifyWithNoFileWaitsForEnter) {
  Outcome o = Run(" M\x1b ");
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("No Fich file opened!  Press <enter> to continue "));
}

TEST_F(HeadlessTest, StartupScriptAnswersTheFirstMenus) {
  // A file name that differs in case is found all the same.
  WriteFile("Autofich", "E\x1a");
  Outcome o = Run(" ");
  EXPECT_EQ(DumpRow(o.screen, 1), Padded("No  Yes"));
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Do not exit; continue Fich "));
}

TEST_F(HeadlessTest, EmptyStartupScriptIsReported) {
  WriteFile("AUTOFICH", "");
  Outcome o = Run(" ");
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Fich file is empty!  Press <enter> to continue "));
}

TEST_F(HeadlessTest, TerminationSignalsEndTheProgramWithTheScreen) {
  for (int signo : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    int input;
    pid_t pid = Start({}, {}, &input);
    ASSERT_EQ(write(input, " ", 1), 1);
    // Give the program time to reach its key wait on the main bar.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, signo);
    Outcome o = Finish(pid);
    close(input);
    EXPECT_EQ(o.status, 128 + signo);
    EXPECT_EQ(DumpRow(o.screen, 25), "--");
  }
}

}  // namespace
