// The editor's lines on the screen: drawing them in the slot's display
// window, moving the editing position with scrolling, and the buffer
// operations that redraw what they change. They work on the session's
// line buffer and window state; the cursor column is the editor line
// descriptor's position 25.
#pragma once

#include <cstdint>
#include <string_view>

#include "edit/text_measure.h"

namespace fich {

struct Session;

// Writes one character of a record's text at the cursor in `attr`, as its
// text holds it: a code page 437 byte as its glyph, a UTF-8 character whole
// in its cells (a byte that is not UTF-8 as U+FFFD); the cursor stays.
// Returns the columns taken.
int WriteTextCharacter(Session& s, const TextMeasure& measure, std::string_view character,
                       uint8_t attr);

// Opens a new line after the current one holding the text from the cursor
// column on (SplitLineText) and shows it: the current row is blanked from
// the cursor to column M + 1 (M the slot's workMargin); below the current
// row the window scrolls down and the new line is drawn with the cursor at
// its column 0; on the last row the cursor stays on the current row (the
// caller scrolls with MoveLine). When the buffer is full: the bell,
// nothing changed; returns false then.
bool SplitLine(Session& s, int slot, int w);

// Removes the current line (DeleteLineText); the caller redraws.
void DeleteLine(Session& s, int w);

// Recounts the characters (CountTextCharacters) and shows the count.
void CountCharacters(Session& s, int slot);

// Moves the editing position one line up ('H') or down ('P'), scrolling
// the window when it stands on its first or last row, and puts the cursor
// on the new row at the cursor column; at line 1 or 60 nothing happens.
// Mode 'E' draws the line that scrolls in plainly; 'H' redraws the line
// left and the line reached with block highlighting from the anchor in
// the edit state (up: 'N' 'B' and 'N' 'R'; down: 'R' 'R' for the anchor
// line or 'R' 'B', and 'R' 'L').
void MoveLine(Session& s, int w, char direction, char mode);

// Draws line `line` at the cursor (a line outside 0..59 as an empty one),
// in the characters of s.edit.measure (WriteTextCharacter); the cursor is
// left after what was drawn. Mode 'S' plain: the text, then
// the paragraph mark 17; the rest of the row untouched. The highlighting
// modes, from window column 0 over the window's width: the text, the
// mark, then blanks, each column in HighlightAttr or NormalAttr: 'N' 'B'
// all normal, 'R' 'B' all highlighted, 'N' 'R' highlighted before the
// cursor column (on the anchor line from the anchor column to the cursor
// column), 'R' 'R' highlighted from the anchor column, 'R' 'L'
// highlighted before the cursor column.
void DrawLine(Session& s, int w, int line, char mode, char side);

// Draws the window's rows from `firstRow` down with the lines from
// `firstLine` on, each row blanked first, and sets topLine and bottomLine
// (bottomLine the line on the last row, topLine the height less one above
// it); the cursor stays where it was.
void DrawLines(Session& s, int w, int firstLine, int firstRow);

// Clears the window and draws it from its topLine on row 0; the cursor
// stays where it was.
void RedrawWindow(Session& s, int w);

// Row 22 blanked, "Character count:" at column 33 and "Line     Col" at
// column 62; the insert indicator is blank then, and ShowInsertState knows it.
// The cursor stays.
void ShowStatusLabels(Session& s);

// Shows the current line's number (currentLine + 1, "%2d") at row 22
// column 67; the cursor stays.
void ShowLineNumber(Session& s, int w);

}  // namespace fich
