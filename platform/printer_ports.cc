#include "platform/printer_ports.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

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

// Writes one byte. A pipe whose reader is gone fails with EPIPE here: the
// SIGPIPE it raises is held back and taken, so it never ends the program.
bool WriteByte(int fd, uint8_t byte) {
  sigset_t pipeSignal;
  sigset_t previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipeSignal, &previous);
  ssize_t n;
  do {
    n = write(fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EPIPE) {
    const timespec noWait = {0, 0};
    sigtimedwait(&pipeSignal, nullptr, &noWait);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return n == 1;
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

// Runs `command` through /bin/sh -c with `input` as its standard input and
// its output and error output on /dev/null; the child, or -1.
pid_t SpawnShell(const char* command, int input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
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
  if (posix_spawn(&child, shell, &actions, &attributes, argv, environ) != 0) {
    child = -1;
  }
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
  }
  if (!firstSet) {
    const char* path = lookup("PATH");
    std::string lp = FindOnPath(path != nullptr ? path : "/usr/bin:/bin", "lp");
    if (!lp.empty()) {
      std::string& sink = ports_[0].sink;
      sink.assign(1, '|');
      sink += ShellQuoted(lp);
      sink += " -s";
    }
  }
}

HostPrinterPorts::~HostPrinterPorts() { Flush(); }

std::string HostPrinterPorts::Sink(int port) const {
  if (port < 0 || port >= kPortCount) return "";
  return ports_[port].sink;
}

bool HostPrinterPorts::StartJob(Port& port) {
  if (port.sink[0] != '|') {
    do {
      port.fd = open(port.sink.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    } while (port.fd < 0 && errno == EINTR);
    return port.fd >= 0;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  port.child = SpawnShell(port.sink.c_str() + 1, ends[0]);
  close(ends[0]);
  if (port.child < 0) {
    close(ends[1]);
    return false;
  }
  port.fd = ends[1];
  return true;
}

void HostPrinterPorts::EndJob(Port& port) {
  // Closing the pipe is the command's end of input.
  if (port.fd >= 0) close(port.fd);
  port.fd = -1;
  if (port.child > 0) {
    while (waitpid(port.child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  port.child = -1;
  port.failed = false;
}

uint8_t HostPrinterPorts::Init(int port) {
  if (port < 0 || port >= kPortCount) return kPrinterNotReady;
  Port& p = ports_[port];
  EndJob(p);
  if (p.sink.empty()) return kPrinterNotReady;
  if (p.sink[0] == '|' || PathWritable(p.sink)) return kPrinterReady;
  return kPrinterNotReady;
}

uint8_t HostPrinterPorts::Write(int port, uint8_t byte) {
  if (port < 0 || port >= kPortCount) return kPrinterNotReady;
  Port& p = ports_[port];
  if (p.sink.empty() || p.failed) return kPrinterNotReady;
  if ((p.fd < 0 && !StartJob(p)) || !WriteByte(p.fd, byte)) {
    p.failed = true;
    return kPrinterNotReady;
  }
  return kPrinterReady;
}

void HostPrinterPorts::Flush() {
  for (Port& port : ports_) EndJob(port);
}

}  // namespace fich
