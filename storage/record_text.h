// The record text format: what a card file's record holds, and what every
// part of the program that edits, shows, prints or writes a record reads.
//
// An optional margin prefix 5, 1, M (the editor's margin M, stored when it
// differs from the file's), then the lines, each ended by 13 (paragraph
// end) or 10 (wrapped line end), then NUL; a text that fills its whole
// record slot has no NUL.
#pragma once

#include <cstdint>

#include "console/control_bytes.h"

namespace fich {

// The bytes of the margin prefix: 5, 1, then the margin.
constexpr uint8_t kMarginPrefixByte = 5;
constexpr uint8_t kMarginPrefixMark = 1;
constexpr int kMarginPrefixSize = 3;
// The two line ends, and the byte that ends the text.
constexpr uint8_t kLineParagraphEnd = kCarriageReturn;
constexpr uint8_t kLineWrappedEnd = kLineFeed;
constexpr uint8_t kTextEnd = 0;

// A margin prefix as read: whether the text begins with one, and its
// margin byte (0 when there is none).
struct MarginPrefix {
  bool present = false;
  int margin = 0;
};

// A record text as read from its buffer: the margin prefix, and the lines
// from `linesStart` to `size`, where the text ends (at its NUL, or at the
// end of the bytes it was read from when it has none).
struct RecordText {
  const uint8_t* bytes = nullptr;
  MarginPrefix prefix;
  int linesStart = 0;
  int size = 0;
};

// The stored bytes of `buffer` as they are: up to its first NUL, at most
// `limit`, with no prefix read.
RecordText StoredText(const char* buffer, int limit);

// The editor's rule, which the window display and the subcommands' plain
// text follow too: a text whose first byte is 5 begins with a margin
// prefix of three bytes, whatever the other two hold (a margin of 0 is
// read as 0), and its lines follow the prefix up to the NUL, at most
// `limit` bytes from the start (no prefix when `limit` is below 3).
RecordText ReadRecordText(const char* buffer, int limit);

// Print's rule: only the whole prefix 5, 1, M with M not 0 is one; a text
// that begins otherwise has its lines from its first byte, up to the NUL.
RecordText ReadPrintedText(const char* buffer, int limit);

// Print's rule of line ends: a line end at position `pos` breaks the
// printed line only when it stands two bytes or more after the last break
// at `lastBreak` (a line end, or the break of a full line; 0 at the start
// of the record), so that the LF of a CR LF pair, the further line ends of
// a run and a line end right after a full line's break print no line of
// their own.
inline bool PrintedLineEndBreaks(int pos, int lastBreak) { return pos >= lastBreak + 2; }

// Writes the prefix 5, 1, `margin` at `out`; returns its size.
int WriteMarginPrefix(char* out, int margin);

// Whether `byte` ends a line: 13 or 10.
inline bool IsLineEnd(uint8_t byte) { return byte == kLineParagraphEnd || byte == kLineWrappedEnd; }

// How the line ends of a text are read.
enum class LineEnds {
  kEach,       // each 13 and each 10 ends a line of its own
  kCrLfAsOne,  // besides, 13 then 10 end one line, as in text imported
               // from a text file with CR LF line ends
};

// One line of a text: `length` bytes from position `start`, and the byte
// that ended it: a line end, or kTextEnd for a last line that runs to the
// end of the text.
struct TextLine {
  int start = 0;
  int length = 0;
  uint8_t end = kTextEnd;
};

// The lines of a text, in order, from its `linesStart` on. A line end at
// the very end of the text ends its last line: no empty line follows it.
class TextLines {
 public:
  explicit TextLines(RecordText text, LineEnds ends = LineEnds::kEach)
      : text_(text), pos_(text.linesStart), ends_(ends) {}

  // Reads the next line into `line`; false when the text has no more.
  bool Next(TextLine* line);

 private:
  RecordText text_;
  int pos_;
  LineEnds ends_;
};

}  // namespace fich
