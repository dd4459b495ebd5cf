// One line of the record editor's text.
#pragma once

#include <cstdint>

namespace fich {

constexpr int kEditorLines = 60;

struct EditorLine {
  // The characters, NUL-terminated; never more than 77.
  char text[81] = {};
  // 13: the line ends a paragraph; any other value: it continues.
  uint8_t lineEnd = 0;
  uint8_t cursorColumn = 0;
  uint8_t length = 0;
};

}  // namespace fich
