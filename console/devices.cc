#include "console/devices.h"

#include <system_error>
#include <thread>
#include <utility>

namespace fich {

namespace {

// A std::thread, joined when it is destroyed.
class PlainThread : public WorkThread {
 public:
  explicit PlainThread(std::thread thread) : thread_(std::move(thread)) {}
  ~PlainThread() override { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace

KeyRead KeyFromBytes(const uint8_t* bytes, size_t length, bool ended, bool scanOwed, size_t* used) {
  const uint8_t lead = bytes[0];
  const KeyRead asByte{KeyEvent::kByte, static_cast<uint8_t>(lead & 0x7F), 0, 0};
  *used = 1;
  if (scanOwed) return asByte;
  // The continuation bytes a lead asks for, and the range its first one
  // must fall in: narrower after E0, ED, F0 and F4, which keeps out
  // overlong forms, surrogates and values beyond U+10FFFF.
  size_t more = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  char32_t ch = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    ch = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    ch = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return asByte;
  }
  for (size_t i = 1; i <= more; ++i) {
    if (i >= length) {
      // Cut short: wait for the rest, or take the lead as a byte at the end.
      if (!ended) *used = 0;
      return asByte;
    }
    const uint8_t next = bytes[i];
    if (next < low || next > high) return asByte;
    ch = ch << 6 | (next & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  *used = more + 1;
  return KeyRead{KeyEvent::kCharacter, 0, 0, ch};
}

int Threads::ProcessorCount() { return static_cast<int>(std::thread::hardware_concurrency()); }

std::unique_ptr<WorkThread> Threads::Start(std::function<void()> work, int /*awayFrom*/) {
  try {
    return std::make_unique<PlainThread>(std::thread(std::move(work)));
  } catch (const std::system_error&) {
    return nullptr;
  }
}

const char* FileErrorText(FileError error) {
  switch (error) {
    case FileError::kNone:
      return "no error";
    case FileError::kNotFound:
      return "file not found";
    case FileError::kNoPermission:
      return "permission denied";
    case FileError::kNoDrive:
      return "no such drive";
    case FileError::kBadName:
      return "invalid name";
    case FileError::kNoSpace:
      return "disk full";
    case FileError::kIo:
      return "input/output error";
    case FileError::kShortWrite:
      return "incomplete write";
    case FileError::kIsFolder:
      return "a folder, not a file";
    case FileError::kNotRegular:
      return "not a regular file";
    case FileError::kOther:
      break;
  }
  return "file error";
}

}  // namespace fich
