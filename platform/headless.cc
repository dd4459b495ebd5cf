#include "platform/headless.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
  for (;;) {
    if (next_ < length_) {
      size_t used = 0;
      KeyRead key = KeyFromBytes(buffer_ + next_, static_cast<size_t>(length_ - next_), ended_,
                                 scanOwed_, &used);
      if (used != 0) {
        next_ += static_cast<int>(used);
        scanOwed_ = key.event == KeyEvent::kByte && key.byte == 0 && !scanOwed_;
        return key;
      }
      // The start of a character whose other bytes are still to come:
      // moved to the front, where the next read appends them.
      std::memmove(buffer_, buffer_ + next_, static_cast<size_t>(length_ - next_));
      length_ -= next_;
      next_ = 0;
    } else {
      length_ = 0;
      next_ = 0;
      ended_ = false;
    }
    AwaitInput(fd_);
    KeyRead pending = PollTermination();
    if (pending.event != KeyEvent::kByte) return pending;
    ssize_t n = read(fd_, buffer_ + length_, sizeof buffer_ - static_cast<size_t>(length_));
    if (n > 0) {
      length_ += static_cast<int>(n);
    } else if (n == 0 || errno != EINTR) {
      if (length_ == 0) return KeyRead{KeyEvent::kInputEnded, 0, 0};
      ended_ = true;
    }
  }
}

}  // namespace fich
