#include "edit/block_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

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
  line.length = static_cast<uint16_t>(count);
  line.lineEnd = lineEnd;
}

// Removes bytes from..to-1 of the line's text; the rest moves left.
void EraseBytes(EditorLine& line, int from, int to) {
  int length = LineLength(line);
  std::memmove(line.text + from, line.text + to, length - to + 1);
  std::memset(line.text + length - (to - from), 0, kLineBytes + 1 - (length - (to - from)));
  line.length = static_cast<uint16_t>(length - (to - from));
}

// Whether the text `text` fits on a line at `margin`: `margin` columns, or
// `margin` + 1 of which the last is a blank.
bool Fits(std::string_view text, int margin, const TextMeasure& measure) {
  const int columns = TextColumns(measure, text);
  return columns <= margin || (columns == margin + 1 && text.back() == ' ');
}

// A stop line's first byte goes; were anything behind it, it moves up.
void RemoveStopByte(EditorLine& line) {
  if (static_cast<uint8_t>(line.text[0]) != kReflowToEnd) return;
  EraseBytes(line, 0, 1);
}

// Whether what the insertion steps place at `line`, byte `at` with
// `blockLines` block lines stays within the 60 lines.
bool InsertionFits(const LineBuffer& lines, int line, int at, int blockLines) {
  const int gap = blockLines + kStopLines + 1;
  // The block lines and the stop lines.
  if (line + blockLines + kStopLines >= kEditorLines) return false;
  // The tail, when the line holds text from the cursor on.
  if (at < LineLength(lines.lines[line]) && line + gap >= kEditorLines) return false;
  for (int i = line + 1; i < kEditorLines; ++i) {
    if (IsOccupied(lines.lines[i]) && i + gap >= kEditorLines) return false;
  }
  return true;
}

}  // namespace

void CopyBlock(const LineBuffer& lines, const BlockSpan& span, LineBuffer& block,
               const TextMeasure& measure) {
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
  const int length = LineColumns(first, measure);
  const int from = ByteAtColumn(measure, LineText(first), a);
  if (span.endLine == span.anchorLine) {
    if (f < a) return;
    add(first.text + from, ByteAtColumn(measure, LineText(first), f) - from,
        a <= length && length <= f ? first.lineEnd : 0);
    return;
  }
  add(first.text + from, LineLength(first) - from, a <= length ? first.lineEnd : 0);
  for (int i = span.anchorLine + 1; i < span.endLine; ++i) {
    add(lines.lines[i].text, LineLength(lines.lines[i]), lines.lines[i].lineEnd);
  }
  const EditorLine& last = lines.lines[span.endLine];
  const int lastLength = LineColumns(last, measure);
  add(last.text, ByteAtColumn(measure, LineText(last), f), f > lastLength ? last.lineEnd : 0);
}

void TakeOutBlock(LineBuffer& lines, const BlockSpan& span, int margin,
                  const TextMeasure& measure) {
  EditorLine& first = lines.lines[span.anchorLine];
  const int a = span.anchorColumn;
  const int f = span.endColumn;
  const int length = LineColumns(first, measure);
  const int from = ByteAtColumn(measure, LineText(first), a);
  if (span.endLine == span.anchorLine) {
    if (f >= a) {
      EraseBytes(first, from, ByteAtColumn(measure, LineText(first), f));
      if (a <= length && length <= f) first.lineEnd = 0;
    }
  } else {
    if (a < length) EraseBytes(first, from, LineLength(first));
    if (a <= length) first.lineEnd = 0;
    for (int i = span.anchorLine + 1; i < span.endLine; ++i) lines.lines[i] = EditorLine{};
    EditorLine& last = lines.lines[span.endLine];
    const int lastLength = LineColumns(last, measure);
    EraseBytes(last, 0, ByteAtColumn(measure, LineText(last), f));
    if (f > lastLength) last.lineEnd = 0;
  }
  ReflowFrom(lines, margin, 0, kReflowToEnd, measure);
}

int LayOutBlock(const LineBuffer& block, int margin, LineBuffer& laid, const TextMeasure& measure) {
  laid = LineBuffer{};
  int count = 0;
  for (int i = 0; i < kEditorLines && IsOccupied(block.lines[i]); ++i) {
    const EditorLine& from = block.lines[i];
    std::string_view rest = LineText(from);
    while (!Fits(rest, margin, measure)) {
      if (count == kEditorLines) return -1;
      const int blank = LastBlankUpTo(measure, rest, margin);
      int take = blank >= 0 ? blank + 1 : FittingBytes(measure, rest, margin);
      // A character wider than the margin still goes, alone.
      if (take == 0) take = measure.Next(rest, 0);
      SetLine(laid.lines[count++], rest.data(), take, kLineWrappedEnd);
      rest.remove_prefix(take);
    }
    if (count == kEditorLines) return -1;
    SetLine(laid.lines[count++], rest.data(), static_cast<int>(rest.size()), from.lineEnd);
  }
  return count;
}

InsertedEnd InsertBlock(LineBuffer& lines, const LineBuffer& block, int margin, int line,
                        int column, const TextMeasure& measure) {
  const InsertedEnd refused{false, line, column};
  LineBuffer laid;
  const int j = LayOutBlock(block, margin, laid, measure);
  const int at = ByteAtColumn(measure, LineText(lines.lines[line]), column);
  if (j < 0 || !InsertionFits(lines, line, at, j)) return refused;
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
  if (at < length) {
    SetLine(out.lines[tail], head.text + at, length - at, head.lineEnd);
    EraseBytes(head, at, length);
    head.lineEnd = 0;
  }
  for (int k = 0; k < j; ++k) out.lines[line + 1 + k] = laid.lines[k];
  const int firstStop = tail - kStopLines;
  for (int i = firstStop; i < tail; ++i) out.lines[i].text[0] = static_cast<char>(kReflowToEnd);
  ReflowFrom(out, margin, 0, kReflowToEnd, measure);
  for (int i = firstStop; i < tail; ++i) RemoveStopByte(out.lines[i]);
  // The end of the inserted text: the last line before the stop lines that
  // is occupied (a block may end in an empty paragraph), or for an empty
  // block the last one that holds text.
  InsertedEnd end{true, line, column};
  for (int i = firstStop - 1; i >= 0; --i) {
    if (j > 0 ? IsOccupied(out.lines[i]) : HoldsText(out.lines[i])) {
      end.line = i;
      end.column = LineColumns(out.lines[i], measure);
      break;
    }
  }
  // The gap closes and the tail joins the text.
  ReflowFrom(out, margin, 0, kReflowToEnd, measure);
  lines = out;
  return end;
}

}  // namespace fich
