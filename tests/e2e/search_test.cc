// Runs the fich program headless on a card file the test writes itself:
// the user opens it, lets it be indexed, searches a key and browses.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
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

// A card file of `recordLength`-byte records: the source header, then each
// record's text padded with zero bytes.
std::string CardFileBytes(const std::string& name, int recordLength,
                          const std::vector<std::string>& records) {
  std::string header(256, '\0');
  header.replace(0, 16, "Fich Source V1.0");
  header.replace(20, 4, "Text");
  char length[8];
  std::snprintf(length, sizeof length, "%5d", recordLength);
  header.replace(30, 5, length);
  header[50] = 'M';
  header[52] = 76;
  header.replace(80, name.size(), name);
  std::string bytes = header;
  for (const std::string& r : records) {
    bytes += r + std::string(recordLength - r.size(), '\0');
  }
  return bytes;
}

struct Outcome {
  int status = -1;
  std::string screen;
  std::string errors;
};

class HeadlessSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fich-search-XXXXXX";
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
      unsetenv("NO_COLOR");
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

  std::string dir_;
};

TEST_F(HeadlessSearchTest, OpenIndexSearchAndBrowse) {
  WriteFile("CARDS.fic", CardFileBytes("CARDS.fic", 128,
                                       {"Dear Sir,\rgreetings from London\r", "nothing here",
                                        "LONDON calling"}));
  // The banner; Files, Open, the name; Enter after the missing index is
  // reported, Y builds it; Search, the key; the first hit, then Search on
  // to the second.
  Outcome o = Run(" FOCARDS\r\rYSlondon\rS");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
  EXPECT_EQ(ReadFile(dir_ + "/CARDS.map").size(), 1024u);
  EXPECT_EQ(DumpRow(o.screen, 0), Padded("Files:  P[CARDS.fic]"));
  EXPECT_EQ(DumpRow(o.screen, 1), Padded("Enter Key:  london"));
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Searching P[CARDS.fic]        Record # 3"));
  // Both hits in the window, scrolling up from its bottom row; the frame is
  // double while the file is searched.
  const char* window[] = {"Record # 1", "Dear Sir,", "greetings from London", "",
                          "Record # 3", "LONDON calling"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(DumpRow(o.screen, 15 + i), "\u2551" + Padded(window[i]).substr(0, 78) + "\u2551")
        << 15 + i;
  }
  EXPECT_EQ(DumpRow(o.screen, 22),
            Padded("Search  Edit  Forward  Backward  Goto  Print  Write  Quit"));
  EXPECT_EQ(DumpRow(o.screen, 23), Padded("Continue search "));
}

}  // namespace
