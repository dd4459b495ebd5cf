// The control bytes of the PC's character set that the program sends to
// the screen and the printer, stores in its files or reads from text files,
// each named once.
#pragma once

#include <cstdint>

namespace fich {

constexpr uint8_t kBell = 7;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kCarriageReturn = 13;
// Ctrl-Z: the end of a file's text, and of the start-up script's input.
constexpr uint8_t kCtrlZ = 26;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kDelete = 127;

}  // namespace fich
