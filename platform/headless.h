// The headless front end, for standard input that is not a terminal:
// nothing is drawn and keys are the bytes of standard input.
#pragma once

#include <cstdint>

#include "console/devices.h"

namespace fich {

// Draws nothing. The equipment word is a colour display's, or a monochrome
// one's when NO_COLOR is set.
class HeadlessDisplay : public Display {
 public:
  HeadlessDisplay();
  void Refresh(const ScreenModel&) override {}
  void Tick(const ScreenModel&) override {}
  void Hold(const ScreenModel&, int) override {}
  uint16_t Equipment() const override { return equipment_; }

 private:
  uint16_t equipment_;
};

// Keys from the bytes of a file descriptor: a valid UTF-8 sequence of a
// character beyond ASCII is one character key, every other byte a key byte
// masked to 7 bits; its end is the end of keyboard input.
class StreamKeys : public KeySource {
 public:
  explicit StreamKeys(int fd) : fd_(fd) {}
  KeyRead ReadKey(const ScreenModel& screen) override;
  KeyRead PollTermination() override;

 private:
  int fd_;
  uint8_t buffer_[4096];
  int length_ = 0;
  int next_ = 0;
  bool ended_ = false;     // the descriptor gave its end after the bytes held
  bool scanOwed_ = false;  // a 0 was delivered, its scan code is next
};

// True when NO_COLOR is set to a non-empty value.
bool NoColorRequested();

}  // namespace fich
