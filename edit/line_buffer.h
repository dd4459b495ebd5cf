// The record editor's text as lines: the record text encoding and the
// operations on the line buffer, pure (no screen, no session). Text in,
// lines out; the editor's drawing lives in line_display.h.
//
// Record text: an optional margin prefix 5, 1, M (present when the margin
// differs from the file's), then each occupied line's characters followed
// by 13 (paragraph end) or 10 (wrapped line end), then NUL; a text filling
// its whole record slot has no NUL.
#pragma once

#include <cstdint>

#include "edit/edit_state.h"

namespace fich {

constexpr uint8_t kMarginPrefixByte = 5;
constexpr uint8_t kLineParagraphEnd = 13;
constexpr uint8_t kLineWrappedEnd = 10;
// The stop byte of a reflow that goes on to the end of the buffer, or to
// the stop lines a block insertion placed.
constexpr uint8_t kReflowToEnd = 255;
// The widest margin: a line holds columns 0..M-1, column M takes the
// character that does not fit.
constexpr int kMaxWorkMargin = 76;

// A line holds text when its first character is not NUL; it is occupied
// when it holds text or has a paragraph mark.
bool HoldsText(const EditorLine& line);
bool HasParagraphMark(const EditorLine& line);
bool IsOccupied(const EditorLine& line);

// The margin of record text `text` (`recordLength` bytes at most): the
// prefix's margin (0 read as 1, above 76 lowered to 76), or `margin` when
// the text has no prefix.
int TextMargin(const char* text, int recordLength, int margin);

// The number of lines the whole of `text` needs at its margin
// (TextMargin), laid out as UnpackRecord lays it out; more than 60 means
// UnpackRecord would not take all of it.
int LinesNeeded(const char* text, int recordLength, int margin);

// Fills `buffer` from record text (up to its NUL or `recordLength` bytes),
// wrapped at the text's margin (TextMargin with `margin`), which it
// returns. Control bytes other than 13 and 10 are dropped; text past line
// 60 is not taken.
int UnpackRecord(const char* text, int recordLength, int margin, LineBuffer& buffer);

// Writes `buffer` back as record text into `text`, the margin prefix first
// when `workMargin` differs from `rightMargin`; free lines are skipped
// wherever they stand. Returns the bytes written before the NUL. `text`
// must hold the longest packed text (3 + 60 * 78 + 1 bytes).
int PackRecord(const LineBuffer& buffer, int workMargin, int rightMargin, char* text);

// Fills the paragraphs from line `line` on with whole words up to
// `margin`, closing up emptied lines; stops at the end of the text (stop
// byte 0: two free lines) or at two stop lines whose first byte is
// `stopByte` (kReflowToEnd: otherwise the end of the buffer). Stop lines
// are never the current or the next line of a step, and no text is ever
// lost or overwritten.
void ReflowFrom(LineBuffer& buffer, int margin, int line, uint8_t stopByte);

// Opens a new line after `line` holding its text from `column` on (and its
// line end); the lines below move down by one. False, changing nothing,
// when line 60 holds text (the buffer is full).
bool SplitLineText(LineBuffer& buffer, int line, int column);

// Removes line `line`; the lines below move up and line 60 becomes free.
void DeleteLineText(LineBuffer& buffer, int line);

// The character count of the text: each occupied line from line 1 on
// while they are occupied, its length plus its line end (none for the
// last line when it has no paragraph mark), and 3 for a margin prefix.
int CountTextCharacters(const LineBuffer& buffer, bool withPrefix);

// The first free line, or 60 when every line is occupied.
int FirstFreeLine(const LineBuffer& buffer);

}  // namespace fich
