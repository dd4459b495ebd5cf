// The text side of the editor's block commands, pure (no screen, no
// session): copying a block of the lines into the block buffer, taking it
// out of the lines, and inserting the block buffer at a place. Lines in,
// lines out; the keys and the drawing live in block_command.cc.
#pragma once

#include "edit/edit_state.h"
#include "edit/text_measure.h"

namespace fich {

// A block of the lines: from column `anchorColumn` of line `anchorLine` up
// to, not including, column `endColumn` of line `endLine` (endLine >=
// anchorLine). On one line an end before the anchor is an empty block.
// Columns are screen columns: the functions below take the characters that
// start on them as their TextMeasure says (a column within a wide
// character stands for the character's start).
struct BlockSpan {
  int anchorLine = 0;
  int anchorColumn = 0;
  int endLine = 0;
  int endColumn = 0;
};

// Where an insertion left the end of the inserted text, or that it was
// refused.
struct InsertedEnd {
  bool inserted = false;
  int line = 0;
  int column = 0;
};

// Fills `block` (cleared first) with the text of `span`: block line 0 is
// the anchor line from the anchor column, with its line end when the
// anchor stands within or at the end of its text; the lines between come
// whole; the last block line is the end line's head, with that line's end
// when the block reaches past its text (on one line: the line end when the
// text ends between the anchor and the end). Only occupied block lines are
// kept, in order from block line 0: a free one carries no text.
void CopyBlock(const LineBuffer& lines, const BlockSpan& span, LineBuffer& block,
               const TextMeasure& measure = TextMeasure{});

// Takes the text of `span` out of `lines`, the line ends CopyBlock takes
// with it included, then refills the paragraphs from the first line on at
// `margin`.
// Nothing but the span's text leaves the lines.
void TakeOutBlock(LineBuffer& lines, const BlockSpan& span, int margin,
                  const TextMeasure& measure = TextMeasure{});

// Lays the occupied block lines (up to the first free one) out at
// `margin` into `laid` (cleared first): a line that does not fit (more
// than `margin` columns, or `margin` + 1 of which the last is not a
// blank) is broken after its last blank within columns 0..margin, or at
// the margin when it has none (a wide character that would pass it goes
// on), the pieces but the last ending wrapped. Returns the number of
// lines, or -1 when they would need more than 60.
int LayOutBlock(const LineBuffer& block, int margin, LineBuffer& laid,
                const TextMeasure& measure = TextMeasure{});

// Inserts the block buffer `block`, laid out at `margin`, into `lines` at
// column `column` of line `line`, and refills the paragraphs: the text
// from the column on moves to a line of its own below a gap, the block
// lines and two stop lines go into the gap, a reflow up to the stop lines
// joins the block to the head of the line, and a second reflow closes the
// gap. Returns the end of the inserted text: the last occupied line before
// the stop lines, at the end of its text; for an empty block the last line
// before them that holds text; no such line leaves (line, column). Refused, changing nothing, when
// anything these steps place (the block lines, the stop lines, the tail, or an occupied line moved
// down) would lie past line 60.
InsertedEnd InsertBlock(LineBuffer& lines, const LineBuffer& block, int margin, int line,
                        int column, const TextMeasure& measure = TextMeasure{});

}  // namespace fich
