#include "testing/doubles.h"

#include "console/screen_model.h"

namespace fich::testing {

KeyRead ScriptedKeys::ReadKey(const ScreenModel& screen) {
  if (record_) screens_.push_back(DumpScreen(screen));
  if (next_ >= bytes_.size()) return KeyRead{KeyEvent::kInputEnded, 0, 0};
  return KeyRead{KeyEvent::kByte, static_cast<uint8_t>(bytes_[next_++] & 0x7F), 0};
}

uint8_t RecordingPrinter::Init(int port) {
  if (port < 0 || port > 2) return kPrinterNotReady;
  return ready_[port] ? kPrinterReady : kPrinterNotReady;
}

uint8_t RecordingPrinter::Write(int port, uint8_t byte) {
  if (port < 0 || port > 2 || !ready_[port]) return kPrinterNotReady;
  printed_[port] += static_cast<char>(byte);
  return kPrinterReady;
}

void TestHost::Terminate(const ScreenModel& screen, int status, const char* message) {
  throw ProgramEnded{status, message ? message : "", DumpScreen(screen)};
}

}  // namespace fich::testing
