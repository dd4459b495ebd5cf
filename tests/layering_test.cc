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
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The ladder, bottom up: each rung may use the rungs below it and none
// above.
const std::vector<std::string> kLadder = {"console", "dialog", "storage", "output",
                                          "search",  "edit",   "shell"};

// The folders beside the ladder, each with the rung it stands beside: it
// may use what is below that rung.
const std::vector<std::pair<std::string, std::string>> kBeside = {{"platform", "dialog"},
                                                                  {"cli", "shell"}};

// The rungs below `rung`.
std::set<std::string> Below(const std::string& rung) {
  std::set<std::string> below;
  for (const std::string& r : kLadder) {
    if (r == rung) return below;
    below.insert(r);
  }
  ADD_FAILURE() << rung << " is not on the ladder";
  return below;
}

// What each product folder's files may include besides their own folder,
// session.h (in .cc files) and the data-only state headers.
const std::map<std::string, std::set<std::string>>& MayUse() {
  static const std::map<std::string, std::set<std::string>> uses = [] {
    std::map<std::string, std::set<std::string>> m;
    for (const std::string& rung : kLadder) m[rung] = Below(rung);
    for (const auto& [folder, rung] : kBeside) m[folder] = Below(rung);
    return m;
  }();
  return uses;
}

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
  const std::set<std::string>& uses = MayUse().at(folder);
  if (uses.count(targetFolder) || uses.count(target)) return "";
  return folder + " may not use " + (targetFolder.empty() ? target : targetFolder);
}

// An include of the tree: the file (a path from the source root) and what
// it includes.
struct Include {
  std::string file;
  std::string target;
};

// Every include of the product folders' files (tests left out) and of
// session.h; `files` counts the files read.
std::vector<Include> TreeIncludes(int* files) {
  const fs::path root = FICH_SOURCE_DIR;
  std::vector<Include> found;
  *files = 0;
  for (const auto& [folder, uses] : MayUse()) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      const std::string name = entry.path().filename().string();
      if (name.find("_test.cc") != std::string::npos) continue;
      ++*files;
      for (const std::string& target : IncludesOf(entry.path())) {
        found.push_back({folder + "/" + name, target});
      }
    }
  }
  for (const std::string& target : IncludesOf(root / "session.h")) {
    found.push_back({"session.h", target});
  }
  return found;
}

// The pairs of folders that use each other in `uses` (folder -> folders it
// uses), one line each.
std::string BothWays(const std::map<std::string, std::set<std::string>>& uses) {
  std::string found;
  for (const auto& [folder, used] : uses) {
    for (const std::string& other : used) {
      auto back = uses.find(other);
      if (folder < other && back != uses.end() && back->second.count(folder)) {
        found += folder + " and " + other + " use each other\n";
      }
    }
  }
  return found;
}

TEST(LayeringTest, EveryFolderIncludesOnlyTheLayersItMayUse) {
  int files = 0;
  std::ostringstream faults;
  for (const Include& i : TreeIncludes(&files)) {
    std::string why = Refusal(i.file, i.target);
    if (!why.empty()) faults << i.file << " includes " << i.target << ": " << why << "\n";
  }
  EXPECT_GT(files, 0) << "no sources under " << FICH_SOURCE_DIR;
  EXPECT_EQ(faults.str(), "");
}

// The ladder gives each pair of folders one way at most, and so do the
// includes, the state headers' among them.
TEST(LayeringTest, NoTwoFoldersUseEachOther) {
  EXPECT_EQ(BothWays(MayUse()), "");
  int files = 0;
  std::map<std::string, std::set<std::string>> included;
  for (const Include& i : TreeIncludes(&files)) {
    const std::string from = FolderOf(i.file);
    const std::string to = FolderOf(i.target);
    if (!from.empty() && !to.empty() && from != to) included[from].insert(to);
  }
  EXPECT_EQ(BothWays(included), "");
  // The check itself sees a pair that does.
  EXPECT_EQ(BothWays({{"output", {"search"}}, {"search", {"output", "storage"}}}),
            "output and search use each other\n");
}

// The Unicode library stays behind one file of the floor: every other file
// asks console/unicode.h.
TEST(LayeringTest, OnlyTheUnicodeModuleIncludesTheUnicodeLibrary) {
  static const std::regex library(R"re(^\s*#\s*include\s*[<"]utf8proc\.h[>"])re");
  const fs::path root = FICH_SOURCE_DIR;
  std::string found;
  for (auto entry = fs::recursive_directory_iterator(root); entry != fs::end(entry); ++entry) {
    const std::string name = entry->path().filename().string();
    // Build folders and hidden ones hold no sources of ours.
    if (entry->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.')) {
      entry.disable_recursion_pending();
      continue;
    }
    const std::string path = fs::relative(entry->path(), root).string();
    const std::string ext = entry->path().extension().string();
    if (ext != ".cc" && ext != ".h") continue;
    std::ifstream in(entry->path());
    std::string line;
    while (std::getline(in, line)) {
      if (std::regex_search(line, library) && path != "console/unicode.cc") found += path + "\n";
    }
  }
  EXPECT_EQ(found, "");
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
      {"storage/range_commands.cc", "output/printer.h", false},
      {"storage/open_file.cc", "edit/record_editor.h", false},
      {"output/print_range.cc", "storage/range_commands.h", true},
      {"output/printer.cc", "search/search.h", false},
      {"search/search.cc", "storage/record_access.h", true},
      {"search/record_display.cc", "edit/record_commands.h", false},
      {"edit/record_editor.cc", "search/search.h", true},
      {"dialog/menus.cc", "storage/record_access.h", false},
      {"console/messages.cc", "dialog/menus.h", false},
      {"platform/terminal.cc", "dialog/field_input.h", false},
      {"cli/command_line.cc", "edit/line_buffer.h", true},
      {"cli/command_line.cc", "shell/start_up.h", false},
      {"shell/main_loop.cc", "cli/command_line.h", false},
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
