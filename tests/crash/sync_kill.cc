// Loaded into the fich program by the kill tests (LD_PRELOAD): the Nth call
// that puts a file on disk, fsync or fdatasync, with N taken from
// FICH_KILL_AT_SYNC, kills the program with SIGKILL before the flush is
// done, as a crash in the middle of it would. With FICH_SYNC_LOG naming a
// file, each flush adds a byte to it, so a run can be counted.
//
// Likewise the Nth long write (pwrite of more than two pages), with N taken
// from FICH_KILL_AT_LONG_WRITE, stores its bytes up to a page boundary of
// the file near its middle and then kills the program: Linux ends a long
// write that a fatal signal cuts at a page boundary. FICH_WRITE_LOG counts
// the long writes as FICH_SYNC_LOG counts the flushes. Without the
// variables every call goes through untouched.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr off_t kPage = 4096;

// Adds a byte to the file named by the variable `log`, when it names one.
void AddToLog(const char* log) {
  const char* name = std::getenv(log);
  if (name == nullptr) return;
  const int fd = open(name, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  const ssize_t written = write(fd, "s", 1);
  static_cast<void>(written);
  close(fd);
}

// Whether `count`, one more call of its kind, is the one the variable
// `chosen` names.
bool IsChosen(int count, const char* chosen) {
  const char* value = std::getenv(chosen);
  return value != nullptr && count == std::atoi(value);
}

// Counts a flush and kills the program when it is the chosen one. The
// counts live as long as the program: a preloaded library has no other
// place to keep them.
void KillAtChosenSync() {
  static int flushes = 0;
  ++flushes;
  AddToLog("FICH_SYNC_LOG");
  if (IsChosen(flushes, "FICH_KILL_AT_SYNC")) kill(getpid(), SIGKILL);
}

using SyncCall = int (*)(int);
using WriteCall = ssize_t (*)(int, const void*, size_t, off_t);

SyncCall Next(const char* name) { return reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, name)); }

// A positioned write through `next`: a long one is counted, and the chosen
// one is cut at a page boundary and the program killed.
ssize_t WriteAt(WriteCall next, int fd, const void* buffer, size_t count, off_t offset) {
  static int longWrites = 0;
  if (count > 2 * static_cast<size_t>(kPage)) {
    ++longWrites;
    AddToLog("FICH_WRITE_LOG");
    if (IsChosen(longWrites, "FICH_KILL_AT_LONG_WRITE")) {
      const off_t end = (offset + static_cast<off_t>(count / 2)) / kPage * kPage;
      const ssize_t written = next(fd, buffer, static_cast<size_t>(end - offset), offset);
      static_cast<void>(written);
      kill(getpid(), SIGKILL);
    }
  }
  return next(fd, buffer, count, offset);
}

}  // namespace

extern "C" int fdatasync(int fd) {
  KillAtChosenSync();
  return Next("fdatasync")(fd);
}

extern "C" int fsync(int fd) {
  KillAtChosenSync();
  return Next("fsync")(fd);
}

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static const WriteCall next = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "pwrite"));
  return WriteAt(next, fd, buffer, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  static const WriteCall next = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "pwrite64"));
  return WriteAt(next, fd, buffer, count, offset);
}
