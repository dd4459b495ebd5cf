// tools/setup.sh, which `make run`, `make test` and CI start with: it
// installs the packages the machine lacks, and only those, through sudo
// when not run as root. Run here over stand-ins for dpkg-query, apt-get,
// sudo and id that log what they were asked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kSource = FICH_SOURCE_DIR;

class SetupScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fich-setup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // dpkg-query knows every package but those in $MISSING.
    Tool("dpkg-query",
         "for p in $MISSING; do [ \"$p\" = \"$3\" ] && exit 1; done\n"
         "echo 'install ok installed'\n");
    Tool("apt-get", "echo \"apt-get $*\" >> \"$LOG\"\n");
    Tool("sudo", "echo \"sudo $1\" >> \"$LOG\"\n\"$@\"\n");
    Tool("id", "echo \"$USER_ID\"\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Tool(const std::string& name, const std::string& body) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }

  // Runs the script for `goal` with `missing` packages as user `id`; its
  // output and the stand-ins' log in *out and *log; the exit status.
  int Setup(const std::string& goal, const std::string& missing, int id, std::string* out,
            std::string* log) {
    const std::string logFile = dir_ + "/log";
    fs::remove(logFile);
    const std::string command = "MISSING='" + missing + "' USER_ID=" + std::to_string(id) +
                                " LOG='" + logFile + "' PATH='" + dir_ + ":/usr/bin:/bin' sh '" +
                                kSource + "/tools/setup.sh' " + goal + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    out->clear();
    char chunk[1024];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out->append(chunk, got);
    const int status = pclose(pipe);
    std::ifstream in(logFile);
    std::stringstream logged;
    logged << in.rdbuf();
    *log = logged.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
};

TEST_F(SetupScriptTest, InstallsWhatIsMissingAndNothingElse) {
  const std::string update = "apt-get update -q\n";
  const std::string install = "apt-get install -y -q";
  struct Case {
    std::string goal;
    std::string missing;
    int id;
    std::string out;
    std::string log;
  };
  const Case cases[] = {
      {"test", "", 0, "", ""},
      {"run", "", 1000, "", ""},
      // What the tests alone need is not installed for a run.
      {"run", "libgtest-dev tmux groff-base", 1000, "", ""},
      {"run", "cmake", 0, "installing: cmake\n", update + install + " cmake\n"},
      {"test", "tmux cmake groff-base", 0, "installing: cmake tmux groff-base\n",
       update + install + " cmake tmux groff-base\n"},
      {"test", "libgtest-dev", 1000, "installing: libgtest-dev\n",
       "sudo apt-get\n" + update + "sudo env\n" + install + " libgtest-dev\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goal + " missing " + c.missing + " as " + std::to_string(c.id));
    std::string out;
    std::string log;
    EXPECT_EQ(Setup(c.goal, c.missing, c.id, &out, &log), 0) << out;
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(SetupScriptTest, TheTwoCommandsAndCiStartWithIt) {
  const std::string make = "make -s -n -C '" + kSource + "' ";
  for (const char* goal : {"run", "test"}) {
    FILE* pipe = popen((make + goal + " 2>&1").c_str(), "r");
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    EXPECT_EQ(std::string(line), std::string("sh tools/setup.sh ") + goal + "\n");
  }
  std::ifstream ci(kSource + "/.ci/run");
  std::stringstream text;
  text << ci.rdbuf();
  EXPECT_NE(text.str().find("\nsh tools/setup.sh test\nmake test\n"), std::string::npos);
}

}  // namespace
