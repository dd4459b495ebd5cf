// Field input: the one field editor of the program. Every prompt reads
// its answer with it.
//
// A field descriptor is an option string read by position (at least 21
// characters):
//   0  'C' or 'T': the descriptor's own options; any other letter takes
//      the default options "SNMBT     NNNN" for positions 0-13
//   1  'N' the field starts empty; anything else keeps and shows the text
//   3  fill shown where Backspace vacated a position: 'D' '.', 'L' '_',
//      anything else a blank
//   4  'I' digits and blanks only, right-justified on exit; 'R' text
//      right-justified on exit (always read from the caller's string)
//   6  'D' Tab, Shift-Tab, Up, Down, PgUp and PgDn end the field
//   10 'M' the field may be filled from the start-up auto-input
//   13 'Y' F3 ends the field; 14 'Y' F4 ends the field
// The first 21 positions are copied on entry; position 4 is read in the
// caller's string itself.
#pragma once

#include <cstdint>

#include "dialog/dialog_state.h"

namespace fich {

struct Session;

// Edits the plain field `buffer` (room for lastPos+2 bytes; the field holds
// at most lastPos+1 characters) from the screen cursor, which the caller
// has put on the field's first column, and returns the code of the key or
// event that ended it: 13 Enter (or the field was filled from auto-input),
// 27 Esc, 9, 15, 72, 80, 73, 81 form keys, 61 F3, 62 F4.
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
