// Test doubles for the devices: scripted keys, a display that draws nothing,
// a recording printer and a host whose end can be caught.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/devices.h"

namespace fich::testing {

// Keys from a script of bytes; when they run out the input has ended.
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::string bytes = "") : bytes_(std::move(bytes)) {}
  // Appends more key bytes to the script.
  void Add(const std::string& bytes) { bytes_ += bytes; }
  KeyRead ReadKey(const ScreenModel& screen) override;
  KeyRead PollTermination() override { return KeyRead{}; }
  // Bytes not yet read.
  size_t remaining() const { return bytes_.size() - next_; }
  // Screens as they stood at each key read, when recording is on.
  void RecordScreens(bool on) { record_ = on; }
  const std::vector<std::string>& screens() const { return screens_; }

 private:
  std::string bytes_;
  size_t next_ = 0;
  bool record_ = false;
  std::vector<std::string> screens_;
};

// Draws nothing; reports the equipment word it was given.
class NullDisplay : public Display {
 public:
  explicit NullDisplay(uint16_t equipment = 0x0020) : equipment_(equipment) {}
  void Refresh(const ScreenModel&) override { ++refreshes_; }
  void Tick(const ScreenModel&) override {}
  uint16_t Equipment() const override { return equipment_; }
  void SetEquipment(uint16_t equipment) { equipment_ = equipment; }
  int refreshes() const { return refreshes_; }

 private:
  uint16_t equipment_;
  int refreshes_ = 0;
};

// Records what each port was sent; a port can be set not ready.
class RecordingPrinter : public PrinterPorts {
 public:
  uint8_t Init(int port) override;
  uint8_t Write(int port, uint8_t byte) override;
  void Flush() override { ++flushes_; }
  void SetReady(int port, bool ready) { ready_[port] = ready; }
  const std::string& printed(int port) const { return printed_[port]; }
  int flushes() const { return flushes_; }

 private:
  bool ready_[3] = {true, true, true};
  std::string printed_[3];
  int flushes_ = 0;
};

// Thrown by TestHost when the program ends, so a test can see how.
struct ProgramEnded {
  int status;
  std::string message;
  std::string screen;
};

class TestHost : public Host {
 public:
  [[noreturn]] void Terminate(const ScreenModel& screen, int status, const char* message) override;
};

}  // namespace fich::testing
