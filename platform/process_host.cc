#include "platform/process_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/screen_model.h"

namespace fich {

bool WriteScreenFile(const char* path, const ScreenModel& screen) {
  std::string text = DumpScreen(screen);
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == text.size();
  return close(fd) == 0 && ok;
}

void ProcessHost::Terminate(const ScreenModel& screen, int status, const char* message) {
  // The last screen is shown before the host gets its own back: a terminal
  // without an alternate screen keeps it in view.
  display_->Refresh(screen);
  display_->Shutdown();
  const char* path = std::getenv("FICH_SCREEN");
  if (path != nullptr && path[0] != 0 && !WriteScreenFile(path, screen)) {
    std::fprintf(stderr, "fich: cannot write the screen to %s\n", path);
  }
  if (message != nullptr) std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace fich
