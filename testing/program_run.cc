/*
 * Runs the fich binary as a child process in a temporary folder that SetUp makes and TearDown
 * deletes. Run does a whole run: Start, the keys, the end of input, then Finish. A test that has
 * to act in the middle calls Start itself, can wait for the key wait, and must close the input
 * before Finish if the program reads to its end. Finish reads back the file names that Start sets,
 * so the two have to agree.
 */
#include "testing/program_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fich::testing {

void ProgramTest::SetUp() {
  // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
  char pattern[] = "/tmp/fich-run-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
}

void ProgramTest::TearDown() {
  std::string command = "rm -rf '" + dir_ + "'";
  ASSERT_EQ(system(command.c_str()), 0);
}

void ProgramTest::WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(dir_ + "/" + name, std::ios::binary);
  out << bytes;
}

std::string ProgramTest::ReadFile(const std::string& name) const {
  std::ifstream in(dir_ + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ProgramTest::Exists(const std::string& name) const {
  return access((dir_ + "/" + name).c_str(), F_OK) == 0;
}

pid_t ProgramTest::Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         int* input) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(120);
    dup2(fds[0], 0);
    close(fds[0]);
    // If the child kept this write end, it would never see the end of its own input.
    close(fds[1]);
    int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    setenv("FICH_SCREEN", "screen.txt", 1);
    setenv("FICH_PRINTER", "printer.txt", 1);
    unsetenv("NO_COLOR");
    // New card files are code page 437 whatever the locale the tests run
    // under, unless a test says otherwise.
    setenv("FICH_ENCODING", "cp437", 1);
    // Comes after the defaults so that a test can override them. putenv keeps the pointer, which
    // is enough because execv follows at once.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(FICH_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(FICH_BINARY, argv.data());
    // _exit leaves without running the exit handlers and flushing the buffers copied from the test
    // process. 121 means that execv failed, 120 above that the folder could not be entered.
    _exit(121);
  }
  close(fds[0]);
  *input = fds[1];
  return pid;
}

bool ProgramTest::WaitUntilWaitingForKey(pid_t pid) {
  // The headless key wait is the program's only ppoll; /proc shows the
  // system call a blocked process sits in.
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    long number = -1;
    // A process that is not blocked shows a word instead of a number; the extraction then fails
    // and the loop tries again.
    if (in >> number && number == SYS_ppoll) return true;
    usleep(10000);
  }
  return false;
}

Outcome ProgramTest::Finish(pid_t pid) {
  Outcome o;
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.screen = ReadFile("screen.txt");
  o.errors = ReadFile("stderr.txt");
  o.output = ReadFile("stdout.txt");
  return o;
}

Outcome ProgramTest::Run(const std::string& keys, const std::vector<std::string>& env,
                         const std::vector<std::string>& args) {
  int input;
  pid_t pid = Start(args, env, &input);
  EXPECT_EQ(write(input, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  // Gives the program the end of input after the last key.
  close(input);
  return Finish(pid);
}

}  // namespace fich::testing
