// A test fixture that runs the fich program itself, headless, in a fresh
// folder: keys on its standard input, the screen read back from
// FICH_SCREEN, its files read back from the folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "testing/test_session.h"

namespace fich::testing {

// How a run of the program ended.
struct Outcome {
  int status = -1;     // the exit status; -1 when it did not exit
  std::string screen;  // the FICH_SCREEN dump
  std::string errors;  // standard error
  std::string output;  // standard output
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void WriteFile(const std::string& name, const std::string& bytes);
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;

  // Starts fich in the folder with `args` and `env` ("NAME=value") added;
  // its standard input is a pipe whose write end is returned in *input.
  // FICH_SCREEN and FICH_PRINTER name files of the folder; FICH_ENCODING
  // is cp437 unless `env` sets it.
  pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
              int* input);
  // Waits (up to ten seconds) until the program started by Start blocks in
  // its key wait; false when it did not get there.
  bool WaitUntilWaitingForKey(pid_t pid);
  // Waits for the program and collects what it left.
  Outcome Finish(pid_t pid);
  // Starts, sends `keys`, closes the input and finishes.
  Outcome Run(const std::string& keys, const std::vector<std::string>& env = {},
              const std::vector<std::string>& args = {});

  std::string dir_;
};

}  // namespace fich::testing
