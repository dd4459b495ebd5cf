/*
 * Plays back scripted keys, collects printed bytes by port and turns the program's end into an
 * exception. A print job opens with the first byte written to a port and closes at Init or Flush;
 * a failure found then waits in failure_ until TakeJobFailure collects it.
 */
#include "testing/doubles.h"

#include <cstdio>

#include "console/screen_model.h"

namespace fich::testing {

KeyRead ScriptedKeys::ReadKey(const ScreenModel& screen) {
  // Taken before any return, so a read that brings the end is recorded too.
  if (record_) screens_.push_back(DumpScreen(screen));
  if (end_.event != KeyEvent::kByte && next_ >= endAt_) return end_;
  if (next_ >= bytes_.size()) return KeyRead{KeyEvent::kInputEnded, 0, 0};
  // A script's bytes are all there: a sequence cut by its end (or by the
  // end set with AddEnd) is taken byte by byte.
  const size_t limit = end_.event != KeyEvent::kByte ? endAt_ : bytes_.size();
  size_t used = 0;
  KeyRead key = KeyFromBytes(reinterpret_cast<const uint8_t*>(bytes_.data()) + next_, limit - next_,
                             true, scanOwed_, &used);
  next_ += used;
  // A 0 that is itself a scan code owes nothing more: after the bytes 0, 0 the flag is false
  // again.
  scanOwed_ = key.event == KeyEvent::kByte && key.byte == 0 && !scanOwed_;
  return key;
}

KeyRead ScriptedKeys::PollTermination() {
  return end_.event != KeyEvent::kByte && next_ >= endAt_ ? end_ : KeyRead{};
}

uint8_t RecordingPrinter::Init(int port) {
  if (port < 0 || port > 2) return kPrinterNotReady;
  EndJob(port);
  return ready_[port] ? kPrinterReady : kPrinterNotReady;
}

uint8_t RecordingPrinter::Write(int port, uint8_t byte) {
  if (port < 0 || port > 2) return kPrinterNotReady;
  // Set before the ready check, so a job of refused bytes alone still fails when it ends.
  inJob_[port] = true;
  if (!ready_[port]) {
    refused_[port] = true;
    return kPrinterNotReady;
  }
  printed_[port] += static_cast<char>(byte);
  return kPrinterReady;
}

void RecordingPrinter::Flush() {
  ++flushes_;
  for (int port = 0; port < 3; ++port) EndJob(port);
}

PrintJobFailure RecordingPrinter::TakeJobFailure() {
  const PrintJobFailure taken = failure_;
  failure_ = PrintJobFailure{};
  return taken;
}

void RecordingPrinter::SetJobFailure(int port, const std::string& reason) {
  failing_[port] = true;
  reason_[port] = reason;
}

void RecordingPrinter::EndJob(int port) {
  // The first failure is kept until taken: if ports 0 and 2 both fail in one Flush, only port 0 is
  // reported.
  if (inJob_[port] && (refused_[port] || failing_[port]) && !failure_.failed) {
    failure_.failed = true;
    failure_.port = port;
    std::snprintf(failure_.reason, sizeof failure_.reason, "%s", reason_[port].c_str());
  }
  inJob_[port] = false;
  refused_[port] = false;
}

void TestHost::Terminate(const ScreenModel& screen, int status, const char* message) {
  throw ProgramEnded{status, message ? message : "", DumpScreen(screen)};
}

}  // namespace fich::testing
