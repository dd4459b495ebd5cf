/*
 * Answers the engine's waits by reading the text of the screen model: a wait scans the rows from
 * top to bottom, passes on messages not yet told and picks the key from the prompts it met. A wait
 * with no known answer sets stuck_, which the host reads at the end so that the reason is not
 * followed by a second message. Progress shares standard error with messages, so the host takes
 * that line away before it writes.
 */
#include "cli/command_devices.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/keys.h"
#include "console/text_codec.h"

namespace fich {
namespace {

const char kEnterPrompt[] = "Press <enter> to continue";
constexpr std::chrono::milliseconds kProgressPeriod{100};

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool AsksYesOrNo(const std::string& row) {
  return row.find("(Y/N)") != std::string::npos || row.find("(y/n)") != std::string::npos;
}

}  // namespace

std::string ScreenRowText(const ScreenModel& screen, int row) {
  std::string text;
  for (int col = 0; col < kScreenCols; ++col) text += CellText(screen.cell(row, col));
  return Trimmed(text);
}

KeyRead MessageKeys::PollTermination() {
  KeyRead read;
  const int signal = pending_ ? pending_() : 0;
  if (signal != 0) {
    read.event = KeyEvent::kSignal;
    read.signal = signal;
  }
  return read;
}

KeyRead MessageKeys::ReadKey(const ScreenModel& screen) {
  const KeyRead ended = PollTermination();
  if (ended.event != KeyEvent::kByte) return ended;
  bool enter = false;
  bool question = false;
  std::string lastRow;
  for (int row = 0; row < kScreenRows; ++row) {
    const std::string text = ScreenRowText(screen, row);
    if (!text.empty()) lastRow = text;
    const size_t at = text.find(kEnterPrompt);
    if (at != std::string::npos) {
      enter = true;
      // A row unchanged since the last wait is not told again, but its prompt is still answered.
      if (text != told_[row]) {
        // A message too long for the prompt after it has the prompt on the
        // row below.
        const std::string message =
            Trimmed(at == 0 && row > 0 ? ScreenRowText(screen, row - 1) : text.substr(0, at));
        if (!message.empty()) {
          tell_(message);
          ++messages_;
        }
      }
    }
    told_[row] = text;
    question = question || AsksYesOrNo(text);
  }
  KeyRead read;
  // Enter wins when a prompt and a yes/no question are both on the screen.
  if (enter) {
    read.byte = kKeyEnter;
  } else if (question) {
    read.byte = 'N';
  } else {
    tell_(lastRow.empty() ? std::string("a key was asked for") : "cannot answer: " + lastRow);
    ++messages_;
    stuck_ = true;
    read.event = KeyEvent::kInputEnded;
  }
  return read;
}

void ProgressDisplay::Tick(const ScreenModel& screen) {
  if (!show_) return;
  const auto now = std::chrono::steady_clock::now();
  // The limit applies once a line is shown, so the first one appears without delay.
  if (shown_ && now - last_ < kProgressPeriod) return;
  last_ = now;
  const std::string line = ScreenRowText(screen, 2);
  if (line.empty()) return;
  // The erase sequence removes the tail of a longer line shown before.
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void ProgressDisplay::Shutdown() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

void CommandHost::Terminate(const ScreenModel&, int status, const char* message) {
  display_.Shutdown();
  std::fflush(stdout);
  if (message != nullptr && !keys_.stuck()) std::fprintf(stderr, "%s\n", message);
  // std::exit does not unwind the stack, so the callers' local objects are not destroyed.
  std::exit(status);
}

}  // namespace fich
