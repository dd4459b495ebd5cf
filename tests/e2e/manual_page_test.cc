// The manual page doc/fich.1, as man shows it: groff renders it without a
// warning, and it tells every subcommand, option and setting that the
// program's own help tells. Skipped where groff is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

const std::string kPage = std::string(FICH_SOURCE_DIR) + "/doc/fich.1";

// What `command` writes (its standard error too with 2>&1 in it); its
// exit status in *status.
std::string Output(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  const int ended = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
  return out;
}

class ManualPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Output("command -v groff").empty()) GTEST_SKIP() << "groff is not installed";
  }
};

TEST_F(ManualPageTest, RendersWithoutWarnings) {
  int status = -1;
  const std::string warnings = Output("groff -man -Tutf8 -ww -z '" + kPage + "' 2>&1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(warnings, "");
}

TEST_F(ManualPageTest, TellsWhatTheHelpTells) {
  const std::string page = Output("groff -man -Tascii -rHY=0 -P-cbou '" + kPage + "' 2>/dev/null");
  for (const char* section : {"NAME", "SYNOPSIS", "MENUS", "KEYS", "SEARCH KEYS", "SUBCOMMANDS",
                              "ENVIRONMENT", "EXIT STATUS"}) {
    EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  }
  const std::string fich = FICH_BINARY;
  // The settings: the words of the help's settings that are all capitals.
  std::istringstream help(Output("'" + fich + "' --help"));
  bool settings = false;
  for (std::string line; std::getline(help, line);) {
    if (line.rfind("Settings", 0) == 0) settings = true;
    if (line.empty()) settings = false;
    if (!settings || line.rfind("  ", 0) != 0) continue;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      while (!word.empty() && word.back() == ',') word.pop_back();
      if (word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_23") != std::string::npos ||
          word.size() < 5) {
        continue;
      }
      EXPECT_NE(page.find(word), std::string::npos) << word;
    }
  }
  // Each subcommand's usage and the options its help lists.
  for (const char* command : {"find", "show", "export", "import", "index", "create"}) {
    EXPECT_NE(page.find(std::string("fich ") + command + " "), std::string::npos) << command;
    std::istringstream options(Output("'" + fich + "' " + command + " --help"));
    for (std::string line; std::getline(options, line);) {
      if (line.rfind("  -", 0) != 0) continue;
      std::string option = line.substr(2, line.find(' ', 2) - 2);
      if (option.back() == ',') option.pop_back();
      EXPECT_NE(page.find(option), std::string::npos) << command << " " << option;
    }
  }
}

}  // namespace
