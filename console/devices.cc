/*
 * Holds the code the device interfaces share: turning raw input bytes into keys, starting plain
 * threads and wording file errors. A source calls KeyFromBytes on its unread bytes and drops as
 * many as it reports used.
 */
#include "console/devices.h"

#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "console/unicode.h"

namespace fich {

namespace {

// A std::thread, joined when it is destroyed.
class PlainThread : public WorkThread {
 public:
  explicit PlainThread(std::thread thread) : thread_(std::move(thread)) {}
  // Blocks until the work returns, so the work must come to an end by itself; destroying a
  // std::thread still joinable would terminate the process.
  ~PlainThread() override { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace

KeyRead KeyFromBytes(const uint8_t* bytes, size_t length, bool ended, bool scanOwed, size_t* used) {
  const KeyRead asByte{KeyEvent::kByte, static_cast<uint8_t>(bytes[0] & 0x7F), 0, 0};
  *used = 1;
  // Tested before decoding, since a scan code such as 132 has its high bit set and is no part of a
  // character; it gives 4.
  if (scanOwed) return asByte;
  const Utf8Scalar one = DecodeUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length));
  if (one.status == Utf8Status::kCut) {
    // Cut short: wait for the rest, or take the lead as a byte at the end.
    if (!ended) *used = 0;
    // For 0xC3 alone with more to come, *used is 0 and this key is to be ignored; at the end of
    // input it is 0x43, 'C', with *used 1.
    return asByte;
  }
  if (one.status == Utf8Status::kInvalid || one.scalar < 0x80) return asByte;
  *used = one.length;
  return KeyRead{KeyEvent::kCharacter, 0, 0, one.scalar};
}

int Threads::ProcessorCount() { return static_cast<int>(std::thread::hardware_concurrency()); }

std::unique_ptr<WorkThread> Threads::Start(std::function<void()> work, int /*awayFrom*/) {
  try {
    return std::make_unique<PlainThread>(std::thread(std::move(work)));
  } catch (const std::system_error&) {
    // std::thread throws when the system cannot start one; the caller gets null and the work has
    // not run.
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
  // Reached by kOther and by a value outside the enumeration.
  return "file error";
}

}  // namespace fich
