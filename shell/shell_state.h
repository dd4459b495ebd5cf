// The shell's state: the main loop's highlights and the build's
// customisation byte.
#pragma once

#include "console/console_state.h"

#ifndef FICH_CUSTOM_MODE
#define FICH_CUSTOM_MODE 'N'
#endif

namespace fich {

struct ShellState {
  int mainHighlight = 3;  // Files
  int modifyHighlight = 0;
  // One byte of configuration, stored as the first of eleven.
  char customMode[12] = {FICH_CUSTOM_MODE, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0};
  YesNo dirShown = YesNo::kNo;
};

}  // namespace fich
