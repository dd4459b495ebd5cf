// The terminal front end: draws the screen model with curses and reads the
// keyboard as PC key bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/devices.h"
#include "platform/key_decoder.h"

namespace fich {

// The fewest rows a terminal may have: row 24 of the screen then takes the
// place of row 23 when it matters.
constexpr int kFewestRows = 24;

// True when row 24 of `screen` must be seen on a terminal of kFewestRows
// rows: it holds text (a cell that is not a blank: a glyph other than 0,
// space or 255, or a background colour) or the cursor is on it.
bool ShowsBottomRow(const ScreenModel& screen);

class Terminal : public Display, public KeySource {
 public:
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() override;

  // Takes over the terminal on standard input and output (raw keys, no
  // echo). False, with one line in *error, when the terminal type is
  // unknown or cannot address the cursor. The termination handlers must be
  // installed before; they are kept.
  bool Start(std::string* error);

  // Display. Draws nothing once the terminal has gone. A terminal of 24
  // rows shows rows 0 to 23, with row 24 in place of row 23 while
  // ShowsBottomRow says so.
  void Refresh(const ScreenModel& screen) override;
  void Tick(const ScreenModel& screen) override;
  // Draws `screen` and waits `milliseconds` (less when a termination signal
  // comes); returns at once when nothing can be seen.
  void Hold(const ScreenModel& screen, int milliseconds) override;
  // Colour 80x25 (0x0020), or monochrome (0x0030) for a terminal without
  // colours or when NO_COLOR is set.
  uint16_t Equipment() const override { return monochrome_ ? 0x0030 : 0x0020; }
  // Gives the terminal back; safe to call more than once.
  void Shutdown() override;

  // KeySource.
  KeyRead ReadKey(const ScreenModel& screen) override;
  KeyRead PollTermination() override;

 private:
  // Binds the escape sequences of the common terminals that the terminal
  // description lacks, and the extended capabilities it has.
  void BindKeys();
  // Draws every cell, the cursor and the terminal's own state.
  void Draw(const ScreenModel& screen);
  // The message shown while the terminal is smaller than the screen.
  void DrawTooSmall();
  // Curses attributes and colour pair for a PC attribute byte.
  void Style(uint8_t attr, unsigned int* attrs, short* pair);
  // Rereads the terminal size after a resize.
  void Resized();
  // True when standard input has hung up or failed.
  bool InputGone() const;

  int rows_ = 0;  // the terminal's size
  int cols_ = 0;
  bool started_ = false;
  bool monochrome_ = false;
  bool brightColours_ = false;  // colours 8-15 exist
  bool utf8_ = false;           // the locale can show the PC glyphs
  bool tooSmall_ = false;
  bool redraw_ = true;  // draw even if the model did not change
  bool lost_ = false;
  bool owesScan_ = false;    // a 0 was delivered, its scan code is next
  int immediateErrors_ = 0;  // input failures in a row without waiting
  uint64_t drawnVersion_ = 0;
  uint64_t bells_ = 0;
  std::chrono::steady_clock::time_point lastRefresh_;
  short pairOf_[128] = {};  // colour combination -> pair, 0 = none yet
  short nextPair_ = 1;
  FILE* output_ = nullptr;  // opened here when stdout is no terminal
  void* screen_ = nullptr;  // the curses SCREEN
  KeyDecoder decoder_;
};

}  // namespace fich
