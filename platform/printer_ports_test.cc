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

}  // namespace
}  // namespace fich
