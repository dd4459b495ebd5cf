// Loaded into the fich program by the kill tests (LD_PRELOAD): the Nth call
// that puts a file on disk, fsync or fdatasync, with N taken from
// FICH_KILL_AT_SYNC, kills the program with SIGKILL before the flush is
// done, as a crash in the middle of it would. With FICH_SYNC_LOG naming a
// file, each flush adds a byte to it, so a run can be counted. Without the
// variables every call goes through untouched.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Counts a flush and kills the program when it is the chosen one. The
// count lives as long as the program: a preloaded library has no other
// place to keep it.
void KillAtChosenSync() {
  static int flushes = 0;
  ++flushes;
  const char* log = std::getenv("FICH_SYNC_LOG");
  if (log != nullptr) {
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      const ssize_t written = write(fd, "s", 1);
      static_cast<void>(written);
      close(fd);
    }
  }
  const char* chosen = std::getenv("FICH_KILL_AT_SYNC");
  if (chosen != nullptr && flushes == std::atoi(chosen)) kill(getpid(), SIGKILL);
}

using SyncCall = int (*)(int);

SyncCall Next(const char* name) { return reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" int fdatasync(int fd) {
  KillAtChosenSync();
  return Next("fdatasync")(fd);
}

extern "C" int fsync(int fd) {
  KillAtChosenSync();
  return Next("fsync")(fd);
}
