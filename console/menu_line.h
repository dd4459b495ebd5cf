// A one-line menu as it is stored: its text and where its items start.
#pragma once

#include <cstdint>

namespace fich {

// A menu line is 10 header bytes and the text, NUL-terminated: bytes 0-8
// hold the start columns of items 0-8, byte 9 the index of the last item.
// A help text is 10 blanks and the text, so both print the same way.
constexpr int kMenuHeaderSize = 10;
constexpr int kMenuTextSize = 81;
constexpr int kMenuMaxItems = 9;

struct MenuLine {
  char bytes[kMenuHeaderSize + kMenuTextSize] = {};
};

// The start column of item `index`.
inline int ItemStart(const MenuLine& line, int index) {
  return static_cast<uint8_t>(line.bytes[index]);
}
inline int LastItem(const MenuLine& line) { return static_cast<uint8_t>(line.bytes[9]); }
inline char* MenuText(MenuLine& line) { return line.bytes + kMenuHeaderSize; }
inline const char* MenuText(const MenuLine& line) { return line.bytes + kMenuHeaderSize; }

}  // namespace fich
