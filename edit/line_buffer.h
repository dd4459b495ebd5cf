// The record editor's text as lines: record text (storage/record_text.h)
// laid out in lines and packed back, and the operations on the line
// buffer, pure (no screen, no session). Text in, lines out; the editor's
// drawing lives in line_display.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "edit/edit_state.h"
#include "edit/text_measure.h"
#include "storage/record_text.h"

namespace fich {

// The stop byte of a reflow that goes on to the end of the buffer, or to
// the stop lines a block insertion placed.
constexpr uint8_t kReflowToEnd = 255;
// The widest margin: a line holds columns 0..M-1, column M takes the
// character that does not fit.
constexpr int kMaxWorkMargin = 76;
// The bytes of a line's text; the byte after them is always its
// terminator.
constexpr int kLineBytes = kEditorLineBytes;
// The most columns a line's text takes: the margin's columns and the blank
// a wrap leaves in column M.
constexpr int kMaxLineText = kMaxWorkMargin + 1;
// The longest packed text with its NUL: the prefix and 60 full lines, each
// with its line end.
constexpr int kPackedTextSize = kMarginPrefixSize + kEditorLines * (kLineBytes + 1) + 1;

// The bytes of `line` before its NUL.
int LineLength(const EditorLine& line);

// The text of `line` before its NUL.
std::string_view LineText(const EditorLine& line);

// The columns the text of `line` takes (LineLength for code page 437).
int LineColumns(const EditorLine& line, const TextMeasure& measure);

// A line holds text when its first character is not NUL; it is occupied
// when it holds text or has a paragraph mark.
bool HoldsText(const EditorLine& line);
bool HasParagraphMark(const EditorLine& line);
bool IsOccupied(const EditorLine& line);

// The margin of record text `text` (`recordLength` bytes at most): the
// prefix's margin, or `margin` when the text has no prefix; 0 is read as 1
// and a margin above 76 as 76.
int TextMargin(const char* text, int recordLength, int margin);

// The number of lines the whole of `text` needs at its margin
// (TextMargin), laid out as UnpackRecord lays it out; more than 60 means
// UnpackRecord would not take all of it.
int LinesNeeded(const char* text, int recordLength, int margin,
                const TextMeasure& measure = TextMeasure{});

// Fills `buffer` from record text (up to its NUL or `recordLength` bytes),
// wrapped at the text's margin (TextMargin with `margin`), which it
// returns. A line takes columns 0..M-1 and a blank in column M; a
// character that does not fit (a wide one that would end past column M-1,
// or one past the line's kLineBytes) moves the word it belongs to on to the
// next line (a word longer than the margin is cut there); 13 and 10 end a
// line (13 with a paragraph mark), other control bytes are dropped. Text
// past line 60 is not taken. A text whose every line the editor wrote (each
// ending in 13 or 10) comes back unchanged from PackRecord.
int UnpackRecord(const char* text, int recordLength, int margin, LineBuffer& buffer,
                 const TextMeasure& measure = TextMeasure{});

// Writes `buffer` back as record text into `text`, the margin prefix first
// when `workMargin` differs from `rightMargin`; free lines are skipped
// wherever they stand. Returns the bytes written before the NUL. `text`
// must hold kPackedTextSize bytes; a line gives at most kLineBytes
// bytes.
int PackRecord(const LineBuffer& buffer, int workMargin, int rightMargin, char* text);

// Whether `a` at the margin `marginA` and `b` at `marginB` pack into the
// same record text (PackRecord, with the file's margin `rightMargin`).
bool PackAlike(const LineBuffer& a, int marginA, const LineBuffer& b, int marginB, int rightMargin);

// Fills the paragraphs from line `line` on with whole words up to
// `margin` columns (and kLineBytes bytes), closing up emptied lines; stops at the end of the text
// (stop byte 0: two free lines) or at two stop lines, lines without paragraph mark whose first byte
// is `stopByte` (kReflowToEnd: otherwise the end of the buffer, line 60 included). The stop test
// runs before every step, the first one too, so stop lines are never the current or the next line
// of a step and the lines from them on stay as they are; no text is ever lost or overwritten, and
// emptied lines become free (lineEnd 0).
void ReflowFrom(LineBuffer& buffer, int margin, int line, uint8_t stopByte,
                const TextMeasure& measure = TextMeasure{});

// Opens a new line after `line` holding its text from byte `at` on (all of
// its bytes from there, also what insert left behind the line's NUL) and
// its line end; `line` keeps bytes 0..at-1 and no line end. The lines
// below move down by one. False, changing nothing, when line 60 is
// occupied (the buffer is full: moving it down would lose its text or its
// paragraph mark) or `line` is line 60.
bool SplitLineText(LineBuffer& buffer, int line, int at);

// Removes line `line`; the lines below move up and line 60 becomes free.
void DeleteLineText(LineBuffer& buffer, int line);

// The byte count of the text as PackRecord stores it: each occupied line
// wherever it stands (free lines count nothing, nor end the count), its
// bytes plus its line end (none for the last line when it has no
// paragraph mark), and 3 for a margin prefix.
int CountTextCharacters(const LineBuffer& buffer, bool withPrefix);

// The first free line, or 60 when every line is occupied.
int FirstFreeLine(const LineBuffer& buffer);

}  // namespace fich
