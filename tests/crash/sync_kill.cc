// Loaded into the fich program by the kill tests (LD_PRELOAD): the Nth call
// that puts a file on disk, fsync or fdatasync, with N taken from
// FICH_KILL_AT_SYNC, kills the program with SIGKILL before the flush is
// done, as a crash in the middle of it would. With FICH_SYNC_LOG naming a
// file, each flush adds a byte to it, so a run can be counted.
//
// With FICH_KILL_AFTER_JOURNAL_SYNC=N and FICH_KILL_FLUSHES_LATER=K it
// kills the program at the Kth flush after the Nth flush of a rollback
// journal (a file named *.jnl): with the journal on disk and before its
// removal, in the flush of its folder, or (after the change's writes) of
// the pair. FICH_JOURNAL_LOG counts the journals' flushes.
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

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
// Whether `fd` is open on a rollback journal.
bool IsJournal(int fd) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  return n > 4 && std::memcmp(path + n - 4, ".jnl", 4) == 0;
}

void KillAtChosenSync(int fd) {
  static int flushes = 0;
  static int journalFlushes = 0;
  static int afterJournal = -1;  // flushes since the chosen journal's; -1 before it
  ++flushes;
  AddToLog("FICH_SYNC_LOG");
  if (IsChosen(flushes, "FICH_KILL_AT_SYNC")) kill(getpid(), SIGKILL);
  if (afterJournal >= 0 && IsChosen(++afterJournal, "FICH_KILL_FLUSHES_LATER")) {
    kill(getpid(), SIGKILL);
  }
  if (IsJournal(fd)) {
    ++journalFlushes;
    AddToLog("FICH_JOURNAL_LOG");
    if (IsChosen(journalFlushes, "FICH_KILL_AFTER_JOURNAL_SYNC")) afterJournal = 0;
  }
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
  KillAtChosenSync(fd);
  return Next("fdatasync")(fd);
}

extern "C" int fsync(int fd) {
  KillAtChosenSync(fd);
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
