// The devices under the console services: what the PC's BIOS and DOS gave
// the program, as interfaces with a host implementation and test doubles.
#pragma once

#include <cstdint>

namespace fich {

class ScreenModel;

// Renders the screen model somewhere (a terminal, or nowhere).
class Display {
 public:
  virtual ~Display() = default;
  // Brings what the user sees up to date with `screen`.
  virtual void Refresh(const ScreenModel& screen) = 0;
  // Called often during long work: refreshes when the last refresh is
  // older than about 100 ms, so progress counters move.
  virtual void Tick(const ScreenModel& screen) = 0;
  // The BIOS equipment word; bit 4 set means a monochrome display.
  virtual uint16_t Equipment() const = 0;
  // Gives the host's screen back as the program ends (restores a terminal).
  virtual void Shutdown() {}
};

// What a key read brings: a 7-bit byte, or the reason no byte will come.
enum class KeyEvent { kByte, kInputEnded, kSignal, kTerminalLost };

struct KeyRead {
  KeyEvent event = KeyEvent::kByte;
  uint8_t byte = 0;   // for kByte: the key byte, 0-127
  int signal = 0;     // for kSignal: the signal number
};

// The keyboard as DOS delivered it: one byte per call, an extended key as
// 0 followed by its scan code (masked to 7 bits).
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key byte. `screen` is redrawn by the source itself
  // when the host needs it (a resize), so it is passed along.
  virtual KeyRead ReadKey(const ScreenModel& screen) = 0;
  // Reports a pending termination request without waiting, for long work
  // that reads no keys; kByte means none.
  virtual KeyRead PollTermination() = 0;
};

// Printer status bytes as the BIOS reports them: ready (not busy, selected)
// and a port that is off line or absent.
constexpr uint8_t kPrinterReady = 0x90;
constexpr uint8_t kPrinterNotReady = 0x30;

// The three parallel printer ports.
class PrinterPorts {
 public:
  virtual ~PrinterPorts() = default;
  // Initialises `port`; returns its status byte.
  virtual uint8_t Init(int port) = 0;
  // Sends one byte; returns the status byte after it.
  virtual uint8_t Write(int port, uint8_t byte) = 0;
  // Hands what was printed to the host (closes print jobs); called before
  // every key read and at the end.
  virtual void Flush() = 0;
};

// How the program ends: restores the host and leaves the process.
class Host {
 public:
  virtual ~Host() = default;
  // Ends the program with `status` after `screen` has been shown for the
  // last time; `message` (may be null) goes to standard error.
  [[noreturn]] virtual void Terminate(const ScreenModel& screen, int status,
                                      const char* message) = 0;
};

}  // namespace fich
