// The console's state: the display windows, the start-up keystroke script
// that menus and fields take their answers from, and the hook through which
// a key read that brings no key ends the program.
#pragma once

#include <cstdint>

#include "console/screen_model.h"

namespace fich {

// How a file's bytes spell its text: code page 437 (one byte a character,
// every file without a mark of its encoding) or UTF-8.
enum class TextEncoding : char {
  kCodePage437 = 0,
  kUtf8 = 'U',
};

struct Session;

// The display windows: rectangles of the window area and their line state.
constexpr int kWindowEntries = 5;

struct WindowTable {
  ScreenRect windowRect[kWindowEntries];
  int16_t windowHeight[kWindowEntries] = {};
  int16_t windowWidth[kWindowEntries] = {};
  int16_t windowLine[kWindowEntries] = {};
  int16_t windowCount = 1;
};

// A flag of the state kept as the letter of its answer.
enum class YesNo : char {
  kNo = 'N',
  kYes = 'Y',
};

// The start-up keystroke script.
struct AutoInput {
  uint8_t buffer[80] = {};
  int length = 0;             // bytes read into the buffer
  YesNo active = YesNo::kNo;  // kYes while answers come from the buffer
  int position = 0;           // the next unread byte
  // The position the last field filled from the buffer took its text from;
  // -1 before the first. A menu answer moves `position` on, so a field that
  // finds `position` here again follows that field with no menu answer in
  // between: it would take the same text again.
  int lastFieldPosition = -1;
};

// Where the blinking WAIT marker stands; row -1 while none is up.
struct WaitMarker {
  int row = -1;
  int col = 0;
};

// Ends the program with `status` and `message` (may be null) the careful
// way; it never returns. Set once at start-up; unset, the host is ended
// at once. A status above kSignalStatusBase is an end from outside.
using ProgramEndHook = void (*)(Session& s, int status, const char* message);

// An end from outside, by a termination signal or a terminal that went
// away, has this status plus the signal's number; a lost terminal counts
// as a hang-up (SIGHUP, 1).
constexpr int kSignalStatusBase = 128;
constexpr int kTerminalLostStatus = kSignalStatusBase + 1;

}  // namespace fich
