// The state of the dialogs every command asks through: the encoding and
// the status row of field input, and the menu table.
#pragma once

#include "console/console_state.h"
#include "console/menu_line.h"

namespace fich {

// The status row state of field input.
struct FieldInputState {
  // How the field being read holds its text: code page 437 bytes (a typed
  // character the code page lacks is refused) or UTF-8. Its caller sets it
  // before the read; it stays until set again.
  TextEncoding encoding = TextEncoding::kCodePage437;
  int charCount = 0;
  char lastInsertShown = 'O';
};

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

}  // namespace fich
