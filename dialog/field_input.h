// Field input: the one line editor of the program. Every prompt reads its
// answer with it, and the record editor edits each of its lines with it.
//
// A field descriptor is an option string read by position (at least 21
// characters, 28 for editor lines):
//   0  'T' editor line, 'C' plain field; any other letter takes the default
//      options "SNMBT     NNNN" for positions 0-13
//   1  'N' the field starts empty; anything else keeps and shows the text
//   3  fill shown where Backspace vacated a position: 'D' '.', 'L' '_',
//      anything else a blank
//   4  'I' digits and blanks only, right-justified on exit; 'R' text
//      right-justified on exit (always read from the caller's string)
//   6  'D' Tab, Shift-Tab, Up, Down, PgUp and PgDn end the field
//   8  editor lines: the slot (as the byte value 0, 1 or 2) whose record
//      length bounds the character count
//   10 'M' the field may be filled from the start-up auto-input
//   13 'Y' F3 ends the field; 14 'Y' F4 ends the field
//   25 editor lines, in and out: the cursor column (as a byte value)
//   26 editor lines, out: the character that did not fit (codes 79 and 73)
//   27 editor lines, in and out: the insert state, 'O' overtype, 'I'
//      insert, 'E' insert just ended by a key
// The first 21 positions are copied on entry; positions 4, 8 and 25-27 are
// read and written in the caller's string itself.
#pragma once

#include <cstdint>

#include "dialog/dialog_state.h"

namespace fich {

struct Session;

// Editor-line positions of a field descriptor.
constexpr int kDescriptorSlot = 8;
constexpr int kDescriptorColumn = 25;
constexpr int kDescriptorOverflow = 26;
constexpr int kDescriptorInsertState = 27;

// The codes an editor line ends with besides those of its keys. A full
// line's two codes leave the character that did not fit in position 26.
constexpr int kEndJoin = 83;       // Del at the end, or the next line's
                                   // first word fits on this one
constexpr int kEndInsertOff = 69;  // insert was turned off
constexpr int kEndPastLast = 79;   // typed over past the last column
constexpr int kEndLineFull = 73;   // inserted into a full line
constexpr int kEndCtrlPgUp = 132;  // Ctrl-PgUp: its full scan code

// Edits the plain field `buffer` (room for lastPos+2 bytes; the field holds
// at most lastPos+1 characters) from the screen cursor, which the caller
// has put on the field's first column, and returns the code of the key or
// event that ended it: 13 Enter (or the field was filled from auto-input),
// 27 Esc, 9, 15, 72, 80, 73, 81 form keys, 61 F3, 62 F4. A descriptor
// beginning with 'T' is taken as a plain field here as well.
//
// The text is held as s.fieldInput.encoding says. Code page 437: one byte
// a character; a typed character is taken as the byte of its glyph, and
// one the code page lacks is refused with the bell. UTF-8: the field is
// lastPos+1 screen cells wide and holds the whole characters that fit
// them (a wide one takes two cells, a base with its marks is one
// character), in at most lastPos+1 bytes; give a bigger buffer with the
// overload below. Both refuse typed control characters (C1 included) with
// the bell.
int InputField(Session& s, int lastPos, char* descriptor, char* buffer);

// As above with a buffer of `bufferSize` bytes (at least lastPos+2): a
// UTF-8 field holds at most bufferSize-1 bytes of text, a character that
// would pass them refused with the bell.
int InputField(Session& s, int lastPos, char* descriptor, char* buffer, int bufferSize);

// Edits the editor line `line` as code page 437 bytes (a UTF-8
// encoding refuses every character beyond ASCII) (descriptor[0] 'T'; line + 1 must be the
// following line of the same array, read to see whether its first word
// would fit on this one) with the screen cursor on the column given in
// descriptor position 25. Besides the codes above it ends with 72, 80, 73,
// 81 (cursor keys), 132 Ctrl-PgUp, 118 Ctrl-PgDn and the kEnd codes above. On
// return the cursor column and insert state are in positions 25 and 27,
// and the line's cursorColumn and length are set. With any other letter at
// position 0 the line's text is edited as a plain field.
int InputField(Session& s, int lastPos, char* descriptor, EditorLine* line);

// Sets how the fields read while it lives hold their text, and puts the
// encoding before it back at its end.
class FieldEncoding {
 public:
  FieldEncoding(Session& s, TextEncoding encoding);
  ~FieldEncoding();
  FieldEncoding(const FieldEncoding&) = delete;
  FieldEncoding& operator=(const FieldEncoding&) = delete;

 private:
  Session& s_;
  TextEncoding before_;
};

// Changes the editor's character count by delta (+1, or -1 down to 0; any
// other delta changes nothing) and shows it with "%4d" at row 22 column 50,
// followed by '*' when it exceeds the record length of `slot`, else a blank.
// The cursor is put back.
void ShowCharCount(Session& s, int slot, int delta);

// Shows "Insert" (state 'I') or six blanks at row 22 column 0 when `state`
// differs from the state shown last; the cursor is put back.
void ShowInsertState(Session& s, char state);

// Moves the screen cursor one column right on its row.
void CursorRight(Session& s);

// Reads a field's answer as one whole number: digits (leading zeros
// allowed) with blanks at most around them. False for anything else or an
// empty answer. The fields that take numbers are too short to overflow it.
bool ReadFieldNumber(const char* answer, int64_t* number);

// The digits a field takes for record numbers up to `largest`: as many as
// `largest` has, six at the least. The field holds one place more.
int RecordNumberDigits(int64_t largest);

}  // namespace fich
