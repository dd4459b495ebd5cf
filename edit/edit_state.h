// The editor's state: the line buffer of the record being edited, each
// display window's editing position, the block buffer that lives for the
// whole run, and the editor line descriptor.
#pragma once

#include <cstdint>

#include "console/console_state.h"
#include "dialog/dialog_state.h"

namespace fich {

// The bytes a line of the record editor holds at most: its 77 columns of
// UTF-8 text, with room for their combining marks.
constexpr int kEditorLineBytes = 320;

// One line of the record editor's text.
struct EditorLine {
  // The characters, NUL-terminated; never more than 77 columns (in code
  // page 437 text, 77 bytes).
  char text[kEditorLineBytes + 1] = {};
  // kCarriageReturn: the line ends a paragraph (the record text's paragraph
  // end); any other value: it continues.
  uint8_t lineEnd = 0;
  uint8_t cursorColumn = 0;  // the cursor's column on the screen
  uint16_t length = 0;       // the bytes of the text
};

// The lines of the record editor's line buffer.
constexpr int kEditorLines = 60;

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

// The editor line descriptor: position 8 the slot (as the byte value 0, 1
// or 2) whose record length bounds the character count, 25 the cursor
// column (a screen column, as a byte value), 27 the insert state ('O'
// overtype, 'I' insert, 'E' insert just ended by a key); a character that
// did not fit is in EditState::overflow.
constexpr char kEditorDescriptor[] = "TOMBT     MYYYYYY                             ";
constexpr int kDescriptorSlot = 8;
constexpr int kDescriptorColumn = 25;
constexpr int kDescriptorInsertState = 27;

struct EditState {
  LineBuffer lineBuffer;
  EditorWindowState windows[kWindowEntries];
  // The block of the last Copy or Move; Insert inserts it.
  LineBuffer blockBuffer;
  // While a block is being marked: where it started.
  int anchorLine = 0;
  int anchorColumn = 0;
  // While a moved block waits for its place: it is in no line then, only
  // in the block buffer.
  bool blockInTransit = false;
  char descriptor[sizeof kEditorDescriptor] = {};
  // How the record being edited holds its text: its file's encoding.
  TextEncoding encoding = TextEncoding::kCodePage437;
  // The character that did not fit on an editor line (the codes 79 and
  // 73), as the bytes the record stores it in.
  char overflow[4] = {};
  int overflowSize = 0;

  // The record the editor has open, while it runs: its slot (-1 when no
  // record is open) and window, and its lines as they opened at their
  // margin, so that leaving can tell whether the text changed and an end
  // of the program from outside can rescue it.
  int editedSlot = -1;
  int editedWindow = 0;
  LineBuffer openedLines;
  int openedMargin = 0;
  // The record's number, set by the caller before the editor runs (Add:
  // the new record's); 0 when not known.
  int32_t editedRecord = 0;
  // While line 60 is edited in a copy: that copy, the line's text then.
  const EditorLine* lastLineCopy = nullptr;
  // Whether the text the editor last left with (packed) differs from the
  // record as it opened.
  bool textChanged = false;
};

}  // namespace fich
