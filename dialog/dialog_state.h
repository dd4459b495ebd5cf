// The state of the dialogs every command asks through: the line that
// field input edits, and the status row of field input.
#pragma once

#include <cstdint>

namespace fich {

// One line of the record editor's text.
struct EditorLine {
  // The characters, NUL-terminated; never more than 77.
  char text[81] = {};
  // kCarriageReturn: the line ends a paragraph (the record text's paragraph
  // end); any other value: it continues.
  uint8_t lineEnd = 0;
  uint8_t cursorColumn = 0;
  uint8_t length = 0;
};

// The status row state of field input.
struct FieldInputState {
  int charCount = 0;
  char lastInsertShown = 'O';
};

}  // namespace fich
