#include "edit/block_text.h"

#include <algorithm>
#include <cstring>

#include "edit/line_buffer.h"

namespace fich {
namespace {

// The lines between the block and the tail whose first bytes stop the
// reflow that joins the block to the head of its line.
constexpr int kStopLines = 2;

// Sets `line` to `count` characters from `text`, ending with `lineEnd`.
void SetLine(EditorLine& line, const char* text, int count, uint8_t lineEnd) {
  line = EditorLine{};
  std::memcpy(line.text, text, count);
  line.length = static_cast<uint8_t>(count);
  line.lineEnd = lineEnd;
}

// Removes columns from..to-1 of the line's text; the rest moves left.
void EraseColumns(EditorLine& line, int from, int to) {
  int length = LineLength(line);
  std::memmove(line.text + from, line.text + to, length - to + 1);
  std::memset(line.text + length - (to - from), 0, kLineColumns + 1 - (length - (to - from)));
  line.length = static_cast<uint8_t>(length - (to - from));
}

// Whether `count` characters at `text` fit on a line at `margin`.
bool Fits(const char* text, int count, int margin) {
  return count <= margin || (count == margin + 1 && text[margin] == ' ');
}

// A stop line's first byte goes; were anything behind it, it moves up.
void RemoveStopByte(EditorLine& line) {
  if (static_cast<uint8_t>(line.text[0]) != kReflowToEnd) return;
  EraseColumns(line, 0, 1);
}

// Whether what the insertion steps place at `line`, `column` with
// `blockLines` block lines stays within the 60 lines.
bool InsertionFits(const LineBuffer& lines, int line, int column, int blockLines) {
  const int gap = blockLines + kStopLines + 1;
  // The block lines and the stop lines.
  if (line + blockLines + kStopLines >= kEditorLines) return false;
  // The tail, when the line holds text from the column on.
  if (column < LineLength(lines.lines[line]) && line + gap >= kEditorLines) return false;
  for (int i = line + 1; i < kEditorLines; ++i) {
    if (IsOccupied(lines.lines[i]) && i + gap >= kEditorLines) return false;
  }
  return true;
}

}  // namespace

void CopyBlock(const LineBuffer& lines, const BlockSpan& span, LineBuffer& block) {
  block = LineBuffer{};
  int count = 0;
  auto add = [&](const char* text, int n, uint8_t lineEnd) {
    EditorLine line;
    SetLine(line, text, n, lineEnd);
    if (IsOccupied(line)) block.lines[count++] = line;
  };
  const EditorLine& first = lines.lines[span.anchorLine];
  const int a = span.anchorColumn;
  const int f = span.endColumn;
  const int length = LineLength(first);
  const int from = std::min(a, length);
  if (span.endLine == span.anchorLine) {
    if (f < a) return;
    add(first.text + from, std::min(f, length) - from,
        a <= length && length <= f ? first.lineEnd : 0);
    return;
  }
  add(first.text + from, length - from, a <= length ? first.lineEnd : 0);
  for (int i = span.anchorLine + 1; i < span.endLine; ++i) {
    add(lines.lines[i].text, LineLength(lines.lines[i]), lines.lines[i].lineEnd);
  }
  const EditorLine& last = lines.lines[span.endLine];
  const int lastLength = LineLength(last);
  add(last.text, std::min(f, lastLength), f > lastLength ? last.lineEnd : 0);
}

void TakeOutBlock(LineBuffer& lines, const BlockSpan& span, int margin) {
  EditorLine& first = lines.lines[span.anchorLine];
  const int a = span.anchorColumn;
  const int f = span.endColumn;
  const int length = LineLength(first);
  if (span.endLine == span.anchorLine) {
    if (f >= a) {
      EraseColumns(first, std::min(a, length), std::min(f, length));
      if (a <= length && length <= f) first.lineEnd = 0;
    }
  } else {
    if (a < length) EraseColumns(first, a, length);
    if (a <= length) first.lineEnd = 0;
    for (int i = span.anchorLine + 1; i < span.endLine; ++i) lines.lines[i] = EditorLine{};
    EditorLine& last = lines.lines[span.endLine];
    const int lastLength = LineLength(last);
    EraseColumns(last, 0, std::min(f, lastLength));
    if (f > lastLength) last.lineEnd = 0;
  }
  ReflowFrom(lines, margin, 0, kReflowToEnd);
}

int LayOutBlock(const LineBuffer& block, int margin, LineBuffer& laid) {
  laid = LineBuffer{};
  int count = 0;
  for (int i = 0; i < kEditorLines && IsOccupied(block.lines[i]); ++i) {
    const EditorLine& from = block.lines[i];
    const char* rest = from.text;
    int left = LineLength(from);
    while (!Fits(rest, left, margin)) {
      if (count == kEditorLines) return -1;
      int blank = margin;
      while (blank >= 0 && rest[blank] != ' ') --blank;
      const int take = blank >= 0 ? blank + 1 : margin;
      SetLine(laid.lines[count++], rest, take, kLineWrappedEnd);
      rest += take;
      left -= take;
    }
    if (count == kEditorLines) return -1;
    SetLine(laid.lines[count++], rest, left, from.lineEnd);
  }
  return count;
}

InsertedEnd InsertBlock(LineBuffer& lines, const LineBuffer& block, int margin, int line,
                        int column) {
  const InsertedEnd refused{false, line, column};
  LineBuffer laid;
  const int j = LayOutBlock(block, margin, laid);
  if (j < 0 || !InsertionFits(lines, line, column, j)) return refused;
  LineBuffer out = lines;
  const int gap = j + kStopLines + 1;
  const int tail = line + gap;
  // Open the gap: what falls past line 60 is free (InsertionFits).
  for (int i = kEditorLines - 1; i > line; --i) {
    if (i + gap < kEditorLines) out.lines[i + gap] = out.lines[i];
  }
  for (int i = line + 1; i <= std::min(tail, kEditorLines - 1); ++i) out.lines[i] = EditorLine{};
  EditorLine& head = out.lines[line];
  const int length = LineLength(head);
  if (column < length) {
    SetLine(out.lines[tail], head.text + column, length - column, head.lineEnd);
    EraseColumns(head, column, length);
    head.lineEnd = 0;
  }
  for (int k = 0; k < j; ++k) out.lines[line + 1 + k] = laid.lines[k];
  const int firstStop = tail - kStopLines;
  for (int i = firstStop; i < tail; ++i) out.lines[i].text[0] = static_cast<char>(kReflowToEnd);
  ReflowFrom(out, margin, 0, kReflowToEnd);
  for (int i = firstStop; i < tail; ++i) RemoveStopByte(out.lines[i]);
  // The end of the inserted text: the last line before the stop lines that
  // is occupied (a block may end in an empty paragraph), or for an empty
  // block the last one that holds text.
  InsertedEnd end{true, line, column};
  for (int i = firstStop - 1; i >= 0; --i) {
    if (j > 0 ? IsOccupied(out.lines[i]) : HoldsText(out.lines[i])) {
      end.line = i;
      end.column = LineLength(out.lines[i]);
      break;
    }
  }
  // The gap closes and the tail joins the text.
  ReflowFrom(out, margin, 0, kReflowToEnd);
  lines = out;
  return end;
}

}  // namespace fich
