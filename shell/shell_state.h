// The shell's state: the menu table, the main loop's highlights and the
// build's customisation byte.
#pragma once

#include "console/console_state.h"
#include "console/menu_line.h"

#ifndef FICH_CUSTOM_MODE
#define FICH_CUSTOM_MODE 'N'
#endif

namespace fich {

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
  char informationHelp[3][kMenuHeaderSize + kMenuTextSize] = {};
};

// Who started the search under way: its browse menu refuses Edit when the
// record editor did.
enum class SearchOrigin : char {
  kMainMenu = 'M',
  kEditor = 'E',
};

struct ShellState {
  int mainHighlight = 3;  // Files
  int modifyHighlight = 0;
  // One byte of configuration, stored as the first of eleven.
  char customMode[12] = {FICH_CUSTOM_MODE, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0};
  SearchOrigin searchOrigin = SearchOrigin::kMainMenu;
  YesNo dirShown = YesNo::kNo;
};

}  // namespace fich
