#include "platform/headless.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/termination.h"

namespace fich {

bool NoColorRequested() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != 0;
}

// Bits 4-5 of the equipment word: 10 colour 80x25, 11 monochrome 80x25.
HeadlessDisplay::HeadlessDisplay() : equipment_(NoColorRequested() ? 0x0030 : 0x0020) {}

KeyRead StreamKeys::PollTermination() {
  int signo = PendingTerminationSignal();
  if (signo != 0) return KeyRead{KeyEvent::kSignal, 0, signo};
  return KeyRead{};
}

namespace {

// Waits until `fd` can be read or a termination signal has come. The
// signals are held back from the check of the flag until the wait has
// begun, so one that comes in between still ends the wait.
void AwaitInput(int fd) {
  sigset_t termination;
  sigset_t previous;
  TerminationSignals(&termination);
  sigprocmask(SIG_BLOCK, &termination, &previous);
  if (PendingTerminationSignal() == 0) {
    struct pollfd input = {fd, POLLIN, 0};
    ppoll(&input, 1, nullptr, &previous);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

KeyRead StreamKeys::ReadKey(const ScreenModel&) {
  while (next_ >= length_) {
    AwaitInput(fd_);
    KeyRead pending = PollTermination();
    if (pending.event != KeyEvent::kByte) return pending;
    ssize_t n = read(fd_, buffer_, sizeof buffer_);
    if (n > 0) {
      length_ = static_cast<int>(n);
      next_ = 0;
    } else if (n == 0 || errno != EINTR) {
      return KeyRead{KeyEvent::kInputEnded, 0, 0};
    }
  }
  return KeyRead{KeyEvent::kByte, static_cast<uint8_t>(buffer_[next_++] & 0x7F), 0};
}

}  // namespace fich
