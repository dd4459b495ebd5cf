// The editor's state: the line buffer of the record being edited, each
// display window's editing position, the block buffer that lives for the
// whole run, the editor line descriptor, and the status row of field input.
#pragma once

#include <cstdint>

#include "console/console_state.h"

namespace fich {

// The lines of the record editor's line buffer.
constexpr int kEditorLines = 60;

// One line of the record editor's text.
struct EditorLine {
  // The characters, NUL-terminated; never more than 77.
  char text[81] = {};
  // 13: the line ends a paragraph; any other value: it continues.
  uint8_t lineEnd = 0;
  uint8_t cursorColumn = 0;
  uint8_t length = 0;
};

// The record editor's text: 60 lines wrapped at the margin.
struct LineBuffer {
  EditorLine lines[kEditorLines];
};

// Where the editor stands in one display window.
struct EditorWindowState {
  int currentLine = 0;  // the line being edited (0..59)
  int currentRow = 0;   // the window row it is shown on
  int topLine = 0;      // the line on the window's first row
  int bottomLine = 0;   // the line on the window's last row
};

// The editor line descriptor: position 8 the slot, 25 the cursor column,
// 26 a character that did not fit, 27 the insert state (see field_input.h).
constexpr char kEditorDescriptor[] = "TOMBT     MYYYYYY                             ";

struct EditState {
  LineBuffer lineBuffer;
  EditorWindowState windows[kWindowEntries];
  // The block of the last Copy or Move; Insert inserts it.
  LineBuffer blockBuffer;
  // While a block is being marked: where it started.
  int anchorLine = 0;
  int anchorColumn = 0;
  char descriptor[sizeof kEditorDescriptor] = {};
};

// The status row state of field input.
struct FieldInputState {
  int charCount = 0;
  char lastInsertShown = 'O';
};

}  // namespace fich
