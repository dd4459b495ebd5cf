// Test doubles for the devices: scripted keys, a display that draws nothing,
// a recording printer and a host whose end can be caught.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/devices.h"
#include "console/screen_model.h"

namespace fich::testing {

// Keys from a script of bytes, read as the headless input reads them (a
// UTF-8 sequence of a character beyond ASCII is one character key); when
// they run out the input has ended.
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::string bytes = "") : bytes_(std::move(bytes)) {}
  // Appends more key bytes to the script.
  void Add(const std::string& bytes) { bytes_ += bytes; }
  // Ends the script here with `event` (a termination signal `signal`, or
  // the terminal lost): every read from here on brings it, and so does a
  // poll once the keys before it are read.
  void AddEnd(KeyEvent event, int signal = 0) {
    endAt_ = bytes_.size();
    end_ = KeyRead{event, 0, signal};
  }
  KeyRead ReadKey(const ScreenModel& screen) override;
  KeyRead PollTermination() override;
  // Bytes not yet read.
  size_t remaining() const { return bytes_.size() - next_; }
  // Screens as they stood at each key read, when recording is on.
  void RecordScreens(bool on) { record_ = on; }
  const std::vector<std::string>& screens() const { return screens_; }

 private:
  std::string bytes_;
  size_t next_ = 0;
  bool scanOwed_ = false;  // a 0 was delivered, its scan code is next
  // Where the script ends with end_ (kByte: it does not).
  size_t endAt_ = 0;
  KeyRead end_;
  bool record_ = false;
  std::vector<std::string> screens_;
};

// Draws nothing and holds nothing up; reports the equipment word it was
// given, and keeps the screens it was asked to hold, as text.
class NullDisplay : public Display {
 public:
  // What a Hold was asked to show, and for how long.
  struct Held {
    std::string screen;  // DumpScreen of the screen
    int milliseconds;
  };

  explicit NullDisplay(uint16_t equipment = 0x0020) : equipment_(equipment) {}
  void Refresh(const ScreenModel&) override { ++refreshes_; }
  void Tick(const ScreenModel&) override {}
  void Hold(const ScreenModel& screen, int milliseconds) override {
    held_.push_back(Held{DumpScreen(screen), milliseconds});
  }
  uint16_t Equipment() const override { return equipment_; }
  void SetEquipment(uint16_t equipment) { equipment_ = equipment; }
  int refreshes() const { return refreshes_; }
  const std::vector<Held>& held() const { return held_; }

 private:
  uint16_t equipment_;
  int refreshes_ = 0;
  std::vector<Held> held_;
};

// Records what each port was sent; a port can be set not ready, and its
// jobs can be set to fail. A job on a port is what it was sent (refused
// bytes included) up to the Flush or Init that ends it; it fails when a
// byte of it was refused or failures are set for the port.
class RecordingPrinter : public PrinterPorts {
 public:
  uint8_t Init(int port) override;
  uint8_t Write(int port, uint8_t byte) override;
  void Flush() override;
  PrintJobFailure TakeJobFailure() override;
  void SetReady(int port, bool ready) { ready_[port] = ready; }
  // Every job on `port` from now on fails, with `reason` (at most 80
  // characters) as what the device tells.
  void SetJobFailure(int port, const std::string& reason);
  const std::string& printed(int port) const { return printed_[port]; }
  int flushes() const { return flushes_; }

 private:
  // Ends the job on `port`, keeping its failure when it failed.
  void EndJob(int port);

  bool ready_[3] = {true, true, true};
  std::string printed_[3];
  int flushes_ = 0;
  bool inJob_[3] = {};
  bool refused_[3] = {};
  bool failing_[3] = {};
  std::string reason_[3];
  PrintJobFailure failure_;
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
