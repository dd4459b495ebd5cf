// The editing of one line of the record editor: the keys within the line,
// in whole characters of the record's text (s.edit.measure), with the
// editor line descriptor s.edit.descriptor.
#pragma once

namespace fich {

struct EditorLine;
struct Session;

// Edits the editor line `line` (line + 1 must be the following line of the
// same array, read to see whether its first word would fit on this one)
// at margin `lastPos`, with the screen cursor on the column given in
// descriptor position 25, as field input edits an editor line
// (field_input.h: the same keys, codes and descriptor positions), in
// characters: the cursor stands on screen columns, on the start of a
// character, and every key takes a whole character (a base with its
// marks; a typed mark joins the character before the cursor). A typed
// character is stored as the record's text holds it: in a UTF-8 record as
// its UTF-8 bytes, in a code page 437 record as the byte of its glyph; one
// the code page lacks, a C1 control, and one that would pass the line's
// bytes are refused with the bell. The character count (the bytes the
// record stores) follows each change. A character that does not fit is
// left in s.edit.overflow for the codes 79 and 73. On return the cursor
// column and insert state are in positions 25 and 27, and the line's
// cursorColumn and length (its bytes) are set.
int EditLineInput(Session& s, int lastPos, EditorLine* line);

}  // namespace fich
