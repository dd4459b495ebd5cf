#include "platform/printer_ports.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

extern char** environ;

namespace fich {
namespace {

// `text` as one word for /bin/sh.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The widest reason a failure report holds: one screen row.
constexpr size_t kReasonWidth = sizeof(PrintJobFailure::reason) - 1;

// Writes one byte; 0, or the errno of the failure. A pipe whose reader is
// gone fails with EPIPE here: the SIGPIPE it raises is held back and taken,
// so it never ends the program (which ignores it besides).
int WriteByte(int fd, uint8_t byte) {
  sigset_t pipeSignal;
  sigset_t previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipeSignal, &previous);
  ssize_t n;
  do {
    n = write(fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  const int error = n == 1 ? 0 : n < 0 ? errno : EIO;
  if (error == EPIPE) {
    const timespec noWait = {0, 0};
    sigtimedwait(&pipeSignal, nullptr, &noWait);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

// "`what` `path`: `error`" in one row: a long path loses its start, so
// the error stays in view.
std::string Describe(const char* what, const std::string& path, int error) {
  const std::string tail = std::string(": ") + std::strerror(error);
  const int room = static_cast<int>(kReasonWidth - std::strlen(what) - 1 - tail.size());
  std::string shown = path;
  if (static_cast<int>(shown.size()) > room && room > 3) {
    shown = "..." + shown.substr(shown.size() - static_cast<size_t>(room - 3));
  }
  return std::string(what) + " " + shown + tail;
}

// The first line of `output` that holds more than blanks, as a row of the
// screen: tabs as blanks, other control bytes left out, each character
// beyond ASCII (a UTF-8 sequence) as '?', blanks at both ends trimmed and
// the rest cut to 80 characters. Empty when there is no such line.
std::string FirstLineForRow(std::string_view output) {
  std::string line;
  for (char c : output) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n' || byte == '\r') {
      if (!line.empty()) break;
      continue;
    }
    if (byte == '\t') {
      line += ' ';
    } else if (byte >= 0xC0) {
      line += '?';
    } else if (byte >= 32 && byte < 127) {
      line += static_cast<char>(byte);
    }
    // Trimmed at the start as it comes, so an all-blank line stays empty.
    if (line == " ") line.clear();
  }
  if (line.size() > kReasonWidth) line.resize(kReasonWidth);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The start of what the command wrote to its error output `fd` (a memory
// file), as FirstLineForRow gives it.
std::string FirstErrorLine(int fd) {
  char text[4096];
  ssize_t n;
  do {
    n = pread(fd, text, sizeof text, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? FirstLineForRow(std::string_view(text, static_cast<size_t>(n))) : "";
}

// Why a command that ended with wait status `status` failed, or empty when
// it ended well.
std::string CommandFailure(int status) {
  char text[kReasonWidth + 1];
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return "";
    std::snprintf(text, sizeof text, "the print command ended with status %d", WEXITSTATUS(status));
  } else {
    // Without WUNTRACED a reaped command has exited or been killed.
    std::snprintf(text, sizeof text, "the print command was ended by signal %d (%s)",
                  WTERMSIG(status), strsignal(WTERMSIG(status)));
  }
  return text;
}

// True when a file could be appended to at `path`: it is a writable file
// or device, or it is missing and its folder lets it be created.
bool PathWritable(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    return !S_ISDIR(info.st_mode) && access(path.c_str(), W_OK) == 0;
  }
  if (errno != ENOENT) return false;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

// Runs `command` through /bin/sh -c with `input` as its standard input, its
// output on /dev/null and its error output on `errors` (on /dev/null too
// when `errors` is -1); the child, or -1 with *error set.
pid_t SpawnShell(const char* command, int input, int errors, int* error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors >= 0 ? errors : STDOUT_FILENO, STDERR_FILENO);
  // The command gets a clean signal state: nothing blocked, and SIGPIPE,
  // which this program ignores, back at its default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char shell[] = "/bin/sh";
  char dashC[] = "-c";
  std::string text = command;
  char* argv[] = {shell, dashC, text.data(), nullptr};
  pid_t child = -1;
  *error = posix_spawn(&child, shell, &actions, &attributes, argv, environ);
  if (*error != 0) child = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

}  // namespace

std::string FindOnPath(const char* path, const char* command) {
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + command;
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return "";
}

HostPrinterPorts::HostPrinterPorts()
    : HostPrinterPorts([](const char* variable) -> const char* { return std::getenv(variable); }) {}

HostPrinterPorts::HostPrinterPorts(const Lookup& lookup) {
  const char* variables[kPortCount] = {"FICH_PRINTER", "FICH_PRINTER2", "FICH_PRINTER3"};
  bool firstSet = false;
  for (int port = 0; port < kPortCount; ++port) {
    const char* value = lookup(variables[port]);
    if (value != nullptr) ports_[port].sink = value;
    if (port == 0) firstSet = value != nullptr;
    ports_[port].noPrinter =
        std::string(variables[port]) + (value != nullptr ? " is empty" : " is not set");
  }
  if (!firstSet) {
    const char* path = lookup("PATH");
    path_ = path != nullptr ? path : "/usr/bin:/bin";
    lookForLp_ = true;
  }
}

void HostPrinterPorts::FindDefaultSink() {
  if (!lookForLp_) return;
  lookForLp_ = false;
  const std::string lp = FindOnPath(path_.c_str(), "lp");
  if (!lp.empty()) {
    std::string& sink = ports_[0].sink;
    sink.assign(1, '|');
    sink += ShellQuoted(lp);
    sink += " -s";
  } else {
    ports_[0].noPrinter += " and there is no lp command";
  }
}

HostPrinterPorts::~HostPrinterPorts() { Flush(); }

std::string HostPrinterPorts::Sink(int port) {
  if (port < 0 || port >= kPortCount) return "";
  if (port == 0) FindDefaultSink();
  return ports_[port].sink;
}

bool HostPrinterPorts::StartJob(Port& port) {
  if (port.sink[0] != '|') {
    do {
      port.fd = open(port.sink.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    } while (port.fd < 0 && errno == EINTR);
    if (port.fd < 0) {
      const int error = errno;
      port.failure = Describe("cannot open", port.sink, error);
    }
    return port.fd >= 0;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    const int error = errno;
    port.failure = Describe("cannot start", port.sink.substr(1), error);
    return false;
  }
  // The error output goes to a file in memory: read when the command has
  // ended, it can neither fill up a pipe nor wait for a reader.
  port.errors = memfd_create("fich-print-errors", MFD_CLOEXEC);
  int error = 0;
  port.child = SpawnShell(port.sink.c_str() + 1, ends[0], port.errors, &error);
  close(ends[0]);
  if (port.child < 0) {
    close(ends[1]);
    port.failure = Describe("cannot start", port.sink.substr(1), error);
    return false;
  }
  port.fd = ends[1];
  return true;
}

void HostPrinterPorts::EndJob(int index) {
  Port& port = ports_[index];
  // A port with no job has nothing to end: every key wait asks for this.
  if (!port.inJob) return;
  // Closing the pipe is the command's end of input.
  if (port.fd >= 0) close(port.fd);
  port.fd = -1;
  if (port.child > 0) {
    int status = 0;
    pid_t reaped;
    do {
      reaped = waitpid(port.child, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    const std::string ended = reaped == port.child ? CommandFailure(status) : "";
    if (!ended.empty()) {
      port.failed = true;
      port.failure = ended;
    }
    // What the command said comes before what the program saw.
    const std::string said = port.errors >= 0 ? FirstErrorLine(port.errors) : "";
    if (port.failed && !said.empty()) port.failure = said;
  }
  if (port.errors >= 0) close(port.errors);
  port.errors = -1;
  port.child = -1;
  if (port.inJob && port.failed && !failure_.failed) {
    failure_.failed = true;
    failure_.port = index;
    // A reason of the program's own may hold a path: it is made a row too.
    std::snprintf(failure_.reason, sizeof failure_.reason, "%s",
                  FirstLineForRow(port.failure).c_str());
  }
  port.inJob = false;
  port.failed = false;
  port.failure.clear();
}

uint8_t HostPrinterPorts::Init(int port) {
  if (port < 0 || port >= kPortCount) return kPrinterNotReady;
  EndJob(port);
  if (port == 0) FindDefaultSink();
  const Port& p = ports_[port];
  if (p.sink.empty()) return kPrinterNotReady;
  if (p.sink[0] == '|' || PathWritable(p.sink)) return kPrinterReady;
  return kPrinterNotReady;
}

uint8_t HostPrinterPorts::Write(int port, uint8_t byte) {
  if (port < 0 || port >= kPortCount) return kPrinterNotReady;
  Port& p = ports_[port];
  if (port == 0) FindDefaultSink();
  p.inJob = true;
  if (p.failed) return kPrinterNotReady;
  if (p.sink.empty()) {
    p.failed = true;
    p.failure = p.noPrinter;
    return kPrinterNotReady;
  }
  if (p.fd < 0 && !StartJob(p)) {
    p.failed = true;
    return kPrinterNotReady;
  }
  const int error = WriteByte(p.fd, byte);
  if (error != 0) {
    p.failed = true;
    if (p.child < 0) {
      p.failure = Describe("cannot write to", p.sink, error);
    } else if (error == EPIPE) {
      p.failure = "the print command stopped reading what was printed";
    } else {
      p.failure = Describe("cannot write to", p.sink.substr(1), error);
    }
    return kPrinterNotReady;
  }
  return kPrinterReady;
}

void HostPrinterPorts::Flush() {
  for (int port = 0; port < kPortCount; ++port) EndJob(port);
}

PrintJobFailure HostPrinterPorts::TakeJobFailure() {
  const PrintJobFailure taken = failure_;
  failure_ = PrintJobFailure{};
  return taken;
}

}  // namespace fich
