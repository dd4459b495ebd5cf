// The devices a command run from the shell gives the engine in place of
// the screen and the keyboard. Nothing is drawn. When the engine waits for
// a key, the keys take the messages it left on the screen (each row that
// ends in the Enter prompt, trimmed of its blanks) to standard error and
// answer Enter; a yes/no question is answered No, since a command never
// agrees to what it was not asked to do; any other wait cannot be answered
// and ends the program with status 2 after saying what was asked. On a
// terminal, the display shows the engine's progress line (row 2) on
// standard error while long work goes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "console/devices.h"
#include "console/screen_model.h"

namespace fich {

// Writes one line of a message to standard error, "fich: " in front.
using TellUser = std::function<void(const std::string&)>;

// The text of screen row `row` as UTF-8, trimmed of trailing blanks.
std::string ScreenRowText(const ScreenModel& screen, int row);

// The signal that asked the program to end, or 0.
using PendingSignal = std::function<int()>;

class MessageKeys : public KeySource {
 public:
  MessageKeys(TellUser tell, PendingSignal pending)
      : tell_(std::move(tell)), pending_(std::move(pending)) {}
  KeyRead ReadKey(const ScreenModel& screen) override;
  // A termination signal that came, so long work ends carefully.
  KeyRead PollTermination() override;

  // Messages told since the start.
  int messages() const { return messages_; }
  // Whether a wait could not be answered (the program is ending).
  bool stuck() const { return stuck_; }

 private:
  TellUser tell_;
  PendingSignal pending_;
  int messages_ = 0;
  bool stuck_ = false;
  // What each row held at the last wait, so a message still standing is
  // not told twice.
  std::string told_[kScreenRows];
};

class ProgressDisplay : public Display {
 public:
  // `show` false: a display that shows nothing at all.
  explicit ProgressDisplay(bool show) : show_(show) {}
  void Refresh(const ScreenModel&) override {}
  void Tick(const ScreenModel& screen) override;
  void Hold(const ScreenModel&, int) override {}
  uint16_t Equipment() const override { return 0; }
  // Takes the progress line away, if one is shown.
  void Shutdown() override;

 private:
  bool show_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

class CommandHost : public Host {
 public:
  CommandHost(Display& display, const MessageKeys& keys) : display_(display), keys_(keys) {}
  // Flushes standard output and leaves with `status`; `message` goes to
  // standard error unless the keys have already told why.
  [[noreturn]] void Terminate(const ScreenModel& screen, int status, const char* message) override;

 private:
  Display& display_;
  const MessageKeys& keys_;
};

}  // namespace fich
