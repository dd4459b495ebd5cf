#include "platform/printer_ports.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fich {
namespace {

namespace fs = std::filesystem;

class HostPrinterPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fich-print-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // No lp to fall back on unless a test puts one there.
    env_["PATH"] = dir_.string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Printer ports configured by env_ as it is now.
  HostPrinterPorts Ports() {
    return HostPrinterPorts([this](const char* name) -> const char* {
      auto found = env_.find(name);
      return found == env_.end() ? nullptr : found->second.c_str();
    });
  }
  std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Print(HostPrinterPorts& ports, int port, const std::string& s) {
    for (char c : s) {
      ASSERT_EQ(ports.Write(port, static_cast<uint8_t>(c)), kPrinterReady);
    }
  }
  // Sends `count` bytes whatever the port answers; true when all were taken.
  static bool Send(HostPrinterPorts& ports, int port, size_t count) {
    bool taken = true;
    for (size_t i = 0; i < count; ++i) taken = ports.Write(port, 'x') == kPrinterReady && taken;
    return taken;
  }

  fs::path dir_;
  std::map<std::string, std::string> env_;
};

TEST_F(HostPrinterPortsTest, FileSinkIsCreatedAndAppendedTo) {
  fs::path spool = dir_ / "spool";
  env_["FICH_PRINTER"] = spool.string();
  {
    HostPrinterPorts ports = Ports();
    EXPECT_EQ(ports.Init(0), kPrinterReady);
    Print(ports, 0, "ab");
    EXPECT_EQ(Contents(spool), "ab");  // written through, before Flush
    ports.Flush();
    Print(ports, 0, "\n");
  }
  HostPrinterPorts ports = Ports();
  Print(ports, 0, "cd");
  ports.Flush();
  EXPECT_EQ(Contents(spool), "ab\ncd");
}

TEST_F(HostPrinterPortsTest, SinksThatCannotBeWrittenAreNotReady) {
  struct Case {
    std::string sink;
    uint8_t init;
  };
  std::vector<Case> cases = {
      {(dir_ / "no-folder" / "spool").string(), kPrinterNotReady},
      {dir_.string(), kPrinterNotReady},  // a folder
  };
  if (access("/dev/full", W_OK) == 0) {
    cases.push_back({"/dev/full", kPrinterReady});  // opens, but fails writes
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sink);
    env_["FICH_PRINTER3"] = c.sink;
    HostPrinterPorts ports = Ports();
    EXPECT_EQ(ports.Init(2), c.init);
    EXPECT_EQ(ports.Write(2, 'x'), kPrinterNotReady);
    EXPECT_EQ(ports.Write(2, 'y'), kPrinterNotReady);
  }
}

TEST_F(HostPrinterPortsTest, PortsWithoutPrinter) {
  env_["FICH_PRINTER"] = "";  // set but empty: no printer, no lp either
  fs::create_directories(dir_ / "bin");
  std::ofstream(dir_ / "bin" / "lp") << "#!/bin/sh\ncat >/dev/null\n";
  fs::permissions(dir_ / "bin" / "lp", fs::perms::owner_all);
  env_["PATH"] = (dir_ / "bin").string();
  HostPrinterPorts ports = Ports();
  for (int port : {-1, 0, 1, 2, 3}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(ports.Init(port), kPrinterNotReady);
    EXPECT_EQ(ports.Write(port, 'x'), kPrinterNotReady);
  }
  EXPECT_EQ(ports.Sink(0), "");
}

TEST_F(HostPrinterPortsTest, PipeDeliversWhenTheJobEnds) {
  fs::path out = dir_ / "out";
  env_["FICH_PRINTER2"] = "|cat > '" + out.string() + "'";
  HostPrinterPorts ports = Ports();
  EXPECT_EQ(ports.Init(1), kPrinterReady);
  Print(ports, 1, "page one\n");
  ports.Flush();
  EXPECT_EQ(Contents(out), "page one\n");
  // The next job is a new run of the command.
  Print(ports, 1, "page two\n");
  ports.Flush();
  EXPECT_EQ(Contents(out), "page two\n");
}

TEST_F(HostPrinterPortsTest, CommandErrorOutputIsThrownAway) {
  fs::path out = dir_ / "out";
  env_["FICH_PRINTER"] = "|echo oops >&2; echo noise; cat > '" + out.string() + "'";
  HostPrinterPorts ports = Ports();
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  Print(ports, 0, "text");
  ports.Flush();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Contents(out), "text");
  // Error output alone does not fail a job.
  EXPECT_FALSE(ports.TakeJobFailure().failed);
}

// With SIGPIPE at its default action this also shows that a closed pipe
// never raises it in the program.
TEST_F(HostPrinterPortsTest, CommandThatExitsAtOnceMakesThePortNotReady) {
  struct sigaction fatal = {};
  fatal.sa_handler = SIG_DFL;
  struct sigaction saved;
  sigaction(SIGPIPE, &fatal, &saved);
  env_["FICH_PRINTER"] = "|true";
  HostPrinterPorts ports = Ports();
  EXPECT_EQ(ports.Init(0), kPrinterReady);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  uint8_t status = kPrinterReady;
  while (status == kPrinterReady && std::chrono::steady_clock::now() < deadline) {
    status = ports.Write(0, 'x');
    if (status == kPrinterReady) usleep(1000);
  }
  EXPECT_EQ(status, kPrinterNotReady);
  EXPECT_EQ(ports.Write(0, 'x'), kPrinterNotReady);
  ports.Flush();
  sigaction(SIGPIPE, &saved, nullptr);
}

// SIGPIPE at its default action for the life of a test, as it would be in
// a program that does not ignore it: a write to a pipe nobody reads must
// not raise it in the program.
class FatalPipeSignal {
 public:
  FatalPipeSignal() {
    struct sigaction fatal = {};
    fatal.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &fatal, &saved_);
  }
  ~FatalPipeSignal() { sigaction(SIGPIPE, &saved_, nullptr); }

 private:
  struct sigaction saved_;
};

TEST_F(HostPrinterPortsTest, JobOfAFailingCommandFailsOnceWithItsReason) {
  FatalPipeSignal fatal;
  struct Case {
    const char* command;
    bool failed;
    std::string reason;
    bool shortJobToo = true;  // false: a short job's outcome is left to chance
  };
  const Case cases[] = {
      {"exit 1", true, "the print command ended with status 1"},
      {"false", true, "the print command ended with status 1"},
      {"echo oops >&2; exit 3", true, "oops"},
      {"cat >/dev/null", false, ""},
      {"cat >/dev/null; echo late >&2", false, ""},
      // Never reads its input: the writes of a long job fail on the broken
      // pipe, a short one fits in the pipe; both fail the same way.
      {"exec 0<&-; echo closed >&2; exit 2", true, "closed"},
      {"exec 0<&-; exit 5", true, "the print command ended with status 5"},
      {"kill -9 $$", true, "the print command was ended by signal 9 (Killed)"},
      // Ends well but took only what fitted in the pipe before it stopped
      // reading.
      {"exec 0<&-; sleep 0.1", true, "the print command stopped reading what was printed", false},
  };
  for (const Case& c : cases) {
    // A job of a few bytes, and one longer than a pipe holds.
    for (size_t length : {size_t{3}, size_t{256} << 10}) {
      if (length == 3 && !c.shortJobToo) continue;
      SCOPED_TRACE(std::string(c.command) + ", " + std::to_string(length) + " bytes");
      env_["FICH_PRINTER2"] = std::string("|") + c.command;
      HostPrinterPorts ports = Ports();
      ASSERT_EQ(ports.Init(1), kPrinterReady);
      const bool taken = Send(ports, 1, length);
      EXPECT_FALSE(ports.TakeJobFailure().failed);  // not before the job ends
      ports.Flush();
      const PrintJobFailure failure = ports.TakeJobFailure();
      EXPECT_EQ(failure.failed, c.failed);
      EXPECT_EQ(failure.reason, c.reason);
      if (c.failed) {
        EXPECT_EQ(failure.port, 1);
      } else {
        EXPECT_TRUE(taken);
      }
      // Told once.
      ports.Flush();
      EXPECT_FALSE(ports.TakeJobFailure().failed);
    }
  }
}

TEST_F(HostPrinterPortsTest, ReasonIsTheFirstLineOfErrorOutputAsOneRow) {
  struct Case {
    const char* errors;  // printf's format for the error output
    std::string reason;
  };
  const Case cases[] = {
      {"lp: Error - No default destination.\\nsecond line\\n",
       "lp: Error - No default destination."},
      {"\\n  \\t\\n\\tindented\\t  \\n", "indented"},
      {"%0100d\\n", std::string(80, '0')},
      {"caf\\303\\251 \\033[1mbold\\r\\n", "caf? [1mbold"},
      {"no line end", "no line end"},
      {"\\n\\n", "the print command ended with status 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errors);
    env_["FICH_PRINTER"] = std::string("|printf '") + c.errors + "' 0 >&2; exit 1";
    HostPrinterPorts ports = Ports();
    Send(ports, 0, 4);
    ports.Flush();
    EXPECT_EQ(ports.TakeJobFailure().reason, c.reason);
  }
}

TEST_F(HostPrinterPortsTest, FirstFailureIsKeptUntilTaken) {
  fs::path out = dir_ / "out";
  env_["FICH_PRINTER"] = "|echo first >&2; exit 1";
  env_["FICH_PRINTER2"] = "|echo second >&2; exit 1";
  env_["FICH_PRINTER3"] = "|cat > '" + out.string() + "'";
  HostPrinterPorts ports = Ports();
  // Init ends a job as Flush does; its failure waits to be taken, and one
  // that comes after it is not told.
  Send(ports, 0, 1);
  EXPECT_EQ(ports.Init(0), kPrinterReady);
  Send(ports, 1, 1);
  ports.Flush();
  PrintJobFailure failure = ports.TakeJobFailure();
  EXPECT_EQ(failure.port, 0);
  EXPECT_STREQ(failure.reason, "first");
  EXPECT_FALSE(ports.TakeJobFailure().failed);
  // A port without a job has nothing to tell; a job after a failed one
  // starts afresh.
  EXPECT_EQ(ports.Init(1), kPrinterReady);
  Print(ports, 2, "c");
  ports.Flush();
  EXPECT_FALSE(ports.TakeJobFailure().failed);
  EXPECT_EQ(Contents(out), "c");
}

TEST_F(HostPrinterPortsTest, BytesThatCannotBeSentFailTheJob) {
  struct Case {
    const char* variable;
    std::string sink;  // unset when "-"
    std::string reason;
  };
  std::vector<Case> cases = {
      {"FICH_PRINTER", "-", "FICH_PRINTER is not set and there is no lp command"},
      {"FICH_PRINTER", "", "FICH_PRINTER is empty"},
      {"FICH_PRINTER2", "-", "FICH_PRINTER2 is not set"},
      {"FICH_PRINTER3", (dir_ / "no-folder" / "spool").string(),
       "cannot open " + (dir_ / "no-folder" / "spool").string() + ": No such file or directory"},
      {"FICH_PRINTER3", "/" + std::string(100, 'd') + "/spool",
       "cannot open ..." + std::string(32, 'd') + "/spool: No such file or directory"},
  };
  if (access("/dev/full", W_OK) == 0) {
    cases.push_back(
        {"FICH_PRINTER3", "/dev/full", "cannot write to /dev/full: No space left on device"});
  }
  const std::map<std::string, int> ports = {
      {"FICH_PRINTER", 0}, {"FICH_PRINTER2", 1}, {"FICH_PRINTER3", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sink);
    env_.erase(c.variable);
    if (c.sink != "-") env_[c.variable] = c.sink;
    HostPrinterPorts printers = Ports();
    const int port = ports.at(c.variable);
    EXPECT_EQ(printers.Write(port, 'x'), kPrinterNotReady);
    EXPECT_EQ(printers.Write(port, 'y'), kPrinterNotReady);
    printers.Flush();
    const PrintJobFailure failure = printers.TakeJobFailure();
    EXPECT_TRUE(failure.failed);
    EXPECT_EQ(failure.port, port);
    EXPECT_EQ(failure.reason, c.reason);
    EXPECT_LE(std::string(failure.reason).size(), 80u);
  }
}

TEST_F(HostPrinterPortsTest, FirstPortFallsBackOnLpFromPath) {
  fs::path bin = dir_ / "it's bin";
  fs::create_directories(bin);
  fs::path out = dir_ / "out";
  fs::path args = dir_ / "args";
  std::ofstream(bin / "lp") << "#!/bin/sh\necho \"$@\" > '" << args.string() << "'\ncat > '"
                            << out.string() << "'\n";
  fs::permissions(bin / "lp", fs::perms::owner_all);
  env_["PATH"] = (dir_ / "nothing").string() + ":" + bin.string();
  HostPrinterPorts ports = Ports();
  EXPECT_EQ(ports.Init(0), kPrinterReady);
  Print(ports, 0, "spooled");
  ports.Flush();
  EXPECT_EQ(Contents(out), "spooled");
  EXPECT_EQ(Contents(args), "-s\n");
}

// The PATH search waits for the first print: an lp that turns up after the
// ports were made is found, one that was there but went is not.
TEST_F(HostPrinterPortsTest, LpIsLookedForAtTheFirstPrint) {
  fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  env_["PATH"] = bin.string();
  fs::path out = dir_ / "out";
  const auto installLp = [&] {
    std::ofstream(bin / "lp") << "#!/bin/sh\ncat > '" << out.string() << "'\n";
    fs::permissions(bin / "lp", fs::perms::owner_all);
  };
  {
    HostPrinterPorts ports = Ports();
    installLp();
    EXPECT_EQ(ports.Init(0), kPrinterReady);
    Print(ports, 0, "late");
    ports.Flush();
    EXPECT_EQ(Contents(out), "late");
  }
  HostPrinterPorts ports = Ports();
  fs::remove(bin / "lp");
  EXPECT_EQ(ports.Write(0, 'x'), kPrinterNotReady);
  ports.Flush();
  const PrintJobFailure failure = ports.TakeJobFailure();
  EXPECT_TRUE(failure.failed);
  EXPECT_STREQ(failure.reason, "FICH_PRINTER is not set and there is no lp command");
}

}  // namespace
}  // namespace fich
