// The layers as the program's own includes show them: each folder includes
// only the folders it may use, as the libraries link them. The libraries'
// link checks prove the calls; this proves the headers, data included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each product folder's files may include besides their own folder,
// session.h (in .cc files) and the data-only state headers.
const std::map<std::string, std::set<std::string>> kMayUse = {
    {"console", {}},
    {"platform", {"console"}},
    {"dialog", {"console"}},
    {"edit", {"console", "dialog", "storage", "search", "output"}},
    {"storage", {"console", "dialog", "edit", "output"}},
    {"output", {"console", "dialog", "storage", "edit"}},
    {"search", {"console", "dialog", "edit", "storage", "output"}},
    {"shell", {"console", "dialog", "edit", "storage", "output", "search"}},
    {"cli", {"console", "dialog", "edit", "storage", "output", "search", "shell"}},
};

// The headers that hold only data, which session.h gathers.
const std::set<std::string> kConsoleData = {"console/console_state.h", "console/devices.h",
                                            "console/menu_line.h", "console/screen_model.h"};

bool IsStateHeader(const std::string& path) {
  return path.size() > 8 && path.compare(path.size() - 8, 8, "_state.h") == 0;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The quoted includes of `file`.
std::vector<std::string> IncludesOf(const fs::path& file) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  std::ifstream in(file);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, include)) found.push_back(m[1]);
  }
  return found;
}

// Why `file` (a path from the source root) may not include `target`, or an
// empty text when it may.
std::string Refusal(const std::string& file, const std::string& target) {
  const std::string folder = FolderOf(file);
  const bool header = file.size() > 2 && file.compare(file.size() - 2, 2, ".h") == 0;
  const std::string targetFolder = FolderOf(target);
  if (file == "session.h") {
    return IsStateHeader(target) || kConsoleData.count(target) ? "" : "session.h holds data only";
  }
  if (IsStateHeader(file)) {
    return IsStateHeader(target) || kConsoleData.count(target)
               ? ""
               : "a state header includes data only";
  }
  if (target == "session.h") {
    if (folder == "platform") return "platform sees only console";
    return header ? "a header declares struct Session instead" : "";
  }
  if (targetFolder == folder) return "";
  if (IsStateHeader(target) && folder != "platform") return "";
  const std::set<std::string>& uses = kMayUse.at(folder);
  if (uses.count(targetFolder) || uses.count(target)) return "";
  return folder + " may not use " + (targetFolder.empty() ? target : targetFolder);
}

TEST(LayeringTest, EveryFolderIncludesOnlyTheLayersItMayUse) {
  const fs::path root = FICH_SOURCE_DIR;
  std::ostringstream faults;
  int files = 0;
  for (const auto& [folder, uses] : kMayUse) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      const std::string name = entry.path().filename().string();
      if (name.find("_test.cc") != std::string::npos) continue;
      const std::string file = folder + "/" + name;
      ++files;
      for (const std::string& target : IncludesOf(entry.path())) {
        std::string why = Refusal(file, target);
        if (!why.empty()) faults << file << " includes " << target << ": " << why << "\n";
      }
    }
  }
  for (const std::string& target : IncludesOf(root / "session.h")) {
    std::string why = Refusal("session.h", target);
    if (!why.empty()) faults << "session.h includes " << target << ": " << why << "\n";
  }
  EXPECT_GT(files, 0) << "no sources under " << root;
  EXPECT_EQ(faults.str(), "");
}

// The rules themselves, on includes the tree must never hold.
TEST(LayeringTest, TheRulesRefuseEveryWayUp) {
  struct Case {
    const char* file;
    const char* target;
    bool allowed;
  };
  const Case cases[] = {
      {"console/console.cc", "session.h", true},
      {"console/console.h", "session.h", false},
      {"console/console.cc", "shell/program_end.h", false},
      {"console/console.cc", "storage/record_access.h", false},
      {"platform/terminal.cc", "console/keys.h", true},
      {"platform/terminal.cc", "session.h", false},
      {"platform/terminal.cc", "storage/storage_state.h", false},
      {"storage/open_file.cc", "dialog/menus.h", true},
      {"storage/open_file.cc", "shell/main_loop.h", false},
      {"storage/open_file.cc", "platform/posix_file_services.h", false},
      {"storage/open_file.cc", "search/search.h", false},
      {"storage/range_commands.cc", "output/printer.h", true},
      {"search/search.cc", "storage/record_access.h", true},
      {"search/search_state.h", "storage/storage_state.h", true},
      {"search/search_state.h", "storage/record_access.h", false},
      {"dialog/field_input.cc", "search/search_state.h", true},
      {"shell/main_loop.cc", "platform/terminal.h", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Refusal(c.file, c.target).empty(), c.allowed) << c.file << " -> " << c.target;
  }
}

}  // namespace
