// The one-line menus: their stored form and the table of every menu.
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
inline int LastItem(const MenuLine& line) {
  return static_cast<uint8_t>(line.bytes[9]);
}
inline char* MenuText(MenuLine& line) { return line.bytes + kMenuHeaderSize; }
inline const char* MenuText(const MenuLine& line) {
  return line.bytes + kMenuHeaderSize;
}

// A menu line with its help texts, one per item.
struct Menu {
  MenuLine line;
  const char* help[kMenuMaxItems] = {};
};

// The seven menus whose items are the open files.
enum FileChoiceLine {
  kSearchFileLine,
  kModifyFileLine,
  kPrintFileLine,
  kCopyFromLine,
  kCopyToLine,
  kMoveFromLine,
  kMoveToLine,
  kFileChoiceLines
};

struct MenuTable {
  Menu mainBar;
  Menu window;
  Menu modify;
  Menu files;
  Menu open;
  Menu information;
  Menu print;
  Menu exit;
  Menu browse;
  Menu editor;
  Menu block;
  Menu fileChoice[kFileChoiceLines];
  // The Information menu's help texts, built when it is shown.
  char informationHelp[3][79] = {};
};

}  // namespace fich
