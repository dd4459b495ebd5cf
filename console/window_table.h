// The display windows: rectangles of the window area and their line state.
#pragma once

#include <cstdint>

#include "console/screen_model.h"

namespace fich {

constexpr int kWindowEntries = 5;

struct WindowTable {
  ScreenRect windowRect[kWindowEntries];
  int16_t windowHeight[kWindowEntries] = {};
  int16_t windowWidth[kWindowEntries] = {};
  int16_t windowLine[kWindowEntries] = {};
  int16_t windowCount = 1;
};

}  // namespace fich
