// Ends the process: restores the display, writes the screen to FICH_SCREEN
// when it names a file, reports to standard error and exits.
#pragma once

#include "console/devices.h"

namespace fich {

class ProcessHost : public Host {
 public:
  explicit ProcessHost(Display* display) : display_(display) {}
  [[noreturn]] void Terminate(const ScreenModel& screen, int status, const char* message) override;

 private:
  Display* display_;
};

// Writes the screen as text to `path`, replacing the file; false on failure.
bool WriteScreenFile(const char* path, const ScreenModel& screen);

}  // namespace fich
