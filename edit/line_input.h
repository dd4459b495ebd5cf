// The editing of one line of the record editor: the keys within the line,
// in whole characters of the record's text (s.edit.measure), with the
// editor line descriptor s.edit.descriptor.
#pragma once

namespace fich {

struct EditorLine;
struct Session;

// The codes an editor line ends with besides those of its keys. A full
// line's two codes leave the character that did not fit in
// EditState::overflow.
constexpr int kEndJoin = 83;       // Del at the end, or the next line's
                                   // first word fits on this one
constexpr int kEndInsertOff = 69;  // insert was turned off
constexpr int kEndPastLast = 79;   // typed over past the last column
constexpr int kEndLineFull = 73;   // inserted into a full line
constexpr int kEndCtrlPgUp = 132;  // Ctrl-PgUp: its full scan code

// Edits the editor line `line` (line + 1 must be the following line of the
// same array, read to see whether its first word would fit on this one)
// at margin `lastPos`, with the screen cursor on the column given in
// descriptor position 25, and returns the code of the key or event that
// ended it: 13 Enter (which settles the paragraph mark; also when the line
// was filled from auto-input), 27 Esc, 72, 80,
// 73, 81 (cursor keys), 132 Ctrl-PgUp, 118 Ctrl-PgDn, 61 F3, 62 F4 (as
// descriptor positions 13 and 14 say), 9 and 15 (when position 6 is 'D')
// and the kEnd codes above. It edits in characters: the cursor stands on
// screen columns, on the start of a character, and every key takes a
// whole character (a base with its marks; a typed mark joins the character
// before the cursor). A typed character is stored as the record's text
// holds it: in a UTF-8 record as its UTF-8 bytes, in a code page 437
// record as the byte of its glyph; one the code page lacks, a C1 control,
// and one that would pass the line's bytes are refused with the bell. The
// character count (the bytes the record stores) follows each change, and
// the status row shows the insert state and the cursor column. A
// character that does not fit is left in s.edit.overflow for the codes 79
// and 73. On return the cursor column and insert state are in positions
// 25 and 27, and the line's cursorColumn and length (its bytes) are set.
int EditLineInput(Session& s, int lastPos, EditorLine* line);

}  // namespace fich
