// Files, Open as a new user meets it: the fich program run with keys on
// standard input in a fresh folder, its card files read back from disk.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_session.h"

namespace {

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

// The header fields a new card file CARDS.fic of 256-byte records and the
// default margin carries, on `size` zero bytes.
std::string NewCardHeader(size_t size, const std::string& magic) {
  std::string h(size, '\0');
  h.replace(0, 16, magic);
  h.replace(20, 4, "Text");
  h.replace(30, 5, "  256");
  h[50] = 'M';
  h[52] = 76;
  h.replace(80, 9, "CARDS.fic");
  return h;
}

struct Outcome {
  int status = -1;
  std::string screen;
  std::string errors;
};

class OpenEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fich-open-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  // Starts fich in the test folder; its standard input is a pipe whose
  // write end is returned in *input.
  pid_t Start(int* input) {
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
      char* argv[] = {const_cast<char*>(FICH_BINARY), nullptr};
      execv(FICH_BINARY, argv);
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
    return o;
  }

  Outcome Run(const std::string& keys) {
    int input;
    pid_t pid = Start(&input);
    EXPECT_EQ(write(input, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(input);
    return Finish(pid);
  }

  bool Exists(const std::string& name) { return access((dir_ + "/" + name).c_str(), F_OK) == 0; }

  std::string dir_;
};

TEST_F(OpenEndToEndTest, ANewCardFileIsBuiltAndOpenedAgain) {
  // Banner, Files, Open, the name, build it, 256 characters, the default
  // margin; then the input ends, which keeps the screen.
  Outcome built = Run(" FOCARDS\ry256\r\r");
  EXPECT_EQ(built.status, 2);
  EXPECT_EQ(DumpRow(built.screen, 0), Padded("Files:  P[CARDS.fic]"));
  EXPECT_EQ(ReadFile(dir_ + "/CARDS.fic"), NewCardHeader(256, "Fich Source V1.0"));
  EXPECT_EQ(ReadFile(dir_ + "/CARDS.map"), NewCardHeader(512, "Fich Index  V1.0"));

  // A second run opens it without a question: were one asked, the Y of
  // the Exit menu would answer it and the run would not end with 0.
  Outcome reopened = Run(" FOCARDS\rEY");
  EXPECT_EQ(reopened.status, 0);
  EXPECT_EQ(reopened.errors, "");
  EXPECT_EQ(ReadFile(dir_ + "/CARDS.fic"), NewCardHeader(256, "Fich Source V1.0"));
  EXPECT_EQ(ReadFile(dir_ + "/CARDS.map"), NewCardHeader(512, "Fich Index  V1.0"));

  Outcome shown = Run(" FOCARDS\r");
  EXPECT_EQ(DumpRow(shown.screen, 0), Padded("Files:  P[CARDS.fic]"));
  EXPECT_EQ(DumpRow(shown.screen, 1), Padded("Search  Window  Modify  Files  Print  Exit"));
}

TEST_F(OpenEndToEndTest, DecliningTheBuildLeavesNothingOnDisk) {
  Outcome o = Run(" FOCARDS\rnEY");
  EXPECT_EQ(o.status, 0);
  EXPECT_FALSE(Exists("CARDS.fic"));
  EXPECT_FALSE(Exists("CARDS.map"));
}

}  // namespace
