#include "edit/line_buffer.h"

#include <cstring>

namespace fich {
namespace {

uint8_t Byte(char c) { return static_cast<uint8_t>(c); }

void Clear(EditorLine& line) { line = EditorLine{}; }

// A margin kept to 1..76, so that a line never runs out of its columns.
int WithinMargins(int m) { return m < 1 ? 1 : m > kMaxWorkMargin ? kMaxWorkMargin : m; }

// Lays record text out in lines at margin `m`, as the editor shows it, and
// hands each finished line to the sink with its index. A line holds columns
// 0..m-1 and takes a blank in column m; a character that does not fit
// wraps the line at its last blank, the word after the blank moving on to
// the next line (a word with no blank before it is cut at the margin).
class TextLayout {
 public:
  TextLayout(int m, const TextMeasure& measure) : m_(m), measure_(measure) {}

  // Takes the lines of `text`; returns the number of lines up to the last
  // occupied one.
  template <typename Sink>
  int Run(RecordText text, Sink sink) {
    TextLines lines(text);
    for (TextLine line; lines.Next(&line);) {
      const std::string_view bytes(reinterpret_cast<const char*>(text.bytes) + line.start,
                                   line.length);
      for (int at = 0; at < line.length;) {
        if (Byte(bytes[at]) < ' ') {
          ++at;
          continue;
        }
        const int next = measure_.Next(bytes, at);
        Append(bytes.substr(at, next - at), measure_.Columns(bytes, at, next), sink);
        at = next;
      }
      if (line.end != kTextEnd) Finish(line.end, sink);
    }
    if (c_ > 0) Finish(0, sink);
    return needed_;
  }

 private:
  // Appends one character of `columns` columns.
  template <typename Sink>
  void Append(std::string_view ch, int columns, Sink& sink) {
    const bool blank = ch == " ";
    const int size = static_cast<int>(ch.size());
    if (c_ == m_ + 1) {
      // The blank in column m ends the line.
      Finish(kLineWrappedEnd, sink);
    } else if (!Fits(blank, columns, size)) {
      Wrap(sink);
      // The word moved on does not leave room for a wide character, or
      // fills the line's bytes: it stays a line of its own.
      if (!Fits(blank, columns, size)) Finish(kLineWrappedEnd, sink);
    }
    std::memcpy(line_.text + n_, ch.data(), size);
    n_ += size;
    c_ += columns;
  }

  // Whether a character of `columns` columns and `size` bytes (a blank
  // when `blank`) goes on the line.
  bool Fits(bool blank, int columns, int size) const {
    return (blank || c_ == 0 || c_ + columns <= m_) && n_ + size <= kLineBytes;
  }

  // Ends the full line at its last blank; the characters after it start
  // the next line.
  template <typename Sink>
  void Wrap(Sink& sink) {
    const std::string_view text(line_.text, n_);
    const int s = LastBlankUpTo(measure_, text, kLineBytes);
    char moved[kLineBytes] = {};
    int count = 0;
    if (s >= 0) {
      count = n_ - 1 - s;
      std::memcpy(moved, line_.text + s + 1, count);
      std::memset(line_.text + s + 1, 0, count);
      n_ = s + 1;
    }
    Finish(kLineWrappedEnd, sink);
    std::memcpy(line_.text, moved, count);
    n_ = count;
    c_ = TextColumns(measure_, std::string_view(moved, count));
  }

  template <typename Sink>
  void Finish(uint8_t lineEnd, Sink& sink) {
    line_.lineEnd = lineEnd;
    line_.length = static_cast<uint16_t>(n_);
    if (IsOccupied(line_)) needed_ = index_ + 1;
    sink(index_, line_);
    ++index_;
    Clear(line_);
    c_ = 0;
    n_ = 0;
  }

  int m_;
  TextMeasure measure_;
  EditorLine line_;
  int c_ = 0;  // the columns of the line so far
  int n_ = 0;  // its bytes
  int index_ = 0;
  int needed_ = 0;
};

// Line k and the one after it are the stop lines of a reflow: both begin
// with `stopByte` and neither has a paragraph mark.
bool StopPairAt(const LineBuffer& buffer, int k, uint8_t stopByte) {
  if (k < 0 || k + 1 >= kEditorLines) return false;
  const EditorLine& a = buffer.lines[k];
  const EditorLine& b = buffer.lines[k + 1];
  return Byte(a.text[0]) == stopByte && Byte(b.text[0]) == stopByte && !HasParagraphMark(a) &&
         !HasParagraphMark(b);
}

// Line k is one of two stop lines placed in the text (stop bytes other
// than 0, where stop lines hold text that a reflow must not take).
bool IsPlacedStopLine(const LineBuffer& buffer, int k, uint8_t stopByte) {
  return stopByte != 0 && (StopPairAt(buffer, k, stopByte) || StopPairAt(buffer, k - 1, stopByte));
}

void SetLength(EditorLine& line) { line.length = static_cast<uint16_t>(LineLength(line)); }

// Moves line `from` whole into the free line `to` and clears it.
void MoveWhole(LineBuffer& buffer, int from, int to) {
  buffer.lines[to] = buffer.lines[from];
  Clear(buffer.lines[from]);
}

// What one reflow step did to the next line.
enum class Pulled { kNothing, kEmptied, kPartly };

// Moves as many whole words of line `nxt` as fit to the end of line `cur`.
Pulled PullWords(EditorLine& cur, EditorLine& nxt, int margin, const TextMeasure& measure) {
  if (HasParagraphMark(cur)) return Pulled::kNothing;
  const int len = LineLength(cur);
  const int room = margin - LineColumns(cur, measure);
  if (room < 0) return Pulled::kNothing;
  const int n = LineLength(nxt);
  int take;
  if (LineColumns(nxt, measure) <= room) {
    take = n;
  } else {
    const int l = LastBlankUpTo(measure, LineText(nxt), room);
    if (l < 0) return Pulled::kNothing;
    // A paragraph's last word stays when its trailing blank would come to
    // the margin column.
    if (l + 1 == n && HasParagraphMark(nxt)) return Pulled::kNothing;
    take = l + 1;
  }
  if (len + take > kLineBytes) return Pulled::kNothing;
  std::memcpy(cur.text + len, nxt.text, take);
  std::memset(cur.text + len + take, 0, kLineBytes - len - take);
  std::memmove(nxt.text, nxt.text + take, n - take);
  std::memset(nxt.text + n - take, 0, kLineBytes - (n - take));
  SetLength(cur);
  SetLength(nxt);
  if (HoldsText(nxt)) return Pulled::kPartly;
  if (HasParagraphMark(nxt)) cur.lineEnd = kLineParagraphEnd;
  nxt.lineEnd = 0;
  return Pulled::kEmptied;
}

}  // namespace

int LineLength(const EditorLine& line) {
  int n = 0;
  while (n < kLineBytes && line.text[n] != 0) ++n;
  return n;
}

std::string_view LineText(const EditorLine& line) {
  return std::string_view(line.text, LineLength(line));
}

int LineColumns(const EditorLine& line, const TextMeasure& measure) {
  return TextColumns(measure, LineText(line));
}

bool HoldsText(const EditorLine& line) { return line.text[0] != 0; }

bool HasParagraphMark(const EditorLine& line) { return line.lineEnd == kLineParagraphEnd; }

bool IsOccupied(const EditorLine& line) { return HoldsText(line) || HasParagraphMark(line); }

int TextMargin(const char* text, int recordLength, int margin) {
  const MarginPrefix prefix = ReadRecordText(text, recordLength).prefix;
  return WithinMargins(prefix.present ? prefix.margin : margin);
}

int LinesNeeded(const char* text, int recordLength, int margin, const TextMeasure& measure) {
  TextLayout layout(TextMargin(text, recordLength, margin), measure);
  return layout.Run(ReadRecordText(text, recordLength), [](int, const EditorLine&) {});
}

int UnpackRecord(const char* text, int recordLength, int margin, LineBuffer& buffer,
                 const TextMeasure& measure) {
  int m = TextMargin(text, recordLength, margin);
  buffer = LineBuffer{};
  TextLayout layout(m, measure);
  layout.Run(ReadRecordText(text, recordLength), [&buffer](int index, const EditorLine& line) {
    if (index < kEditorLines) buffer.lines[index] = line;
  });
  return m;
}

int PackRecord(const LineBuffer& buffer, int workMargin, int rightMargin, char* text) {
  int n = 0;
  if (workMargin != rightMargin) n = WriteMarginPrefix(text, workMargin);
  for (const EditorLine& line : buffer.lines) {
    if (!IsOccupied(line)) continue;
    for (int i = 0; i < kLineBytes && line.text[i] != 0; ++i) {
      if (Byte(line.text[i]) >= ' ') text[n++] = line.text[i];
    }
    text[n++] = static_cast<char>(HasParagraphMark(line) ? kLineParagraphEnd : kLineWrappedEnd);
  }
  text[n] = static_cast<char>(kTextEnd);
  return n;
}

bool PackAlike(const LineBuffer& a, int marginA, const LineBuffer& b, int marginB,
               int rightMargin) {
  char textA[kPackedTextSize];
  char textB[kPackedTextSize];
  const int n = PackRecord(a, marginA, rightMargin, textA);
  return PackRecord(b, marginB, rightMargin, textB) == n && std::memcmp(textA, textB, n) == 0;
}

void ReflowFrom(LineBuffer& buffer, int margin, int line, uint8_t stopByte,
                const TextMeasure& measure) {
  margin = WithinMargins(margin);
  int cur = line;
  while (cur < kEditorLines && HasParagraphMark(buffer.lines[cur])) ++cur;
  if (IsPlacedStopLine(buffer, cur, stopByte)) return;
  // Lines strictly between cur and nxt are free: the gap the step closes.
  for (int nxt = cur + 1; nxt < kEditorLines && !StopPairAt(buffer, nxt, stopByte); ++nxt) {
    Pulled pulled = PullWords(buffer.lines[cur], buffer.lines[nxt], margin, measure);
    if (pulled == Pulled::kEmptied) {
      if (HasParagraphMark(buffer.lines[cur])) ++cur;
      continue;
    }
    ++cur;
    if (cur != nxt) MoveWhole(buffer, nxt, cur);
  }
}

bool SplitLineText(LineBuffer& buffer, int line, int at) {
  if (IsOccupied(buffer.lines[kEditorLines - 1]) || line >= kEditorLines - 1) return false;
  if (at < 0) at = 0;
  if (at > kLineBytes) at = kLineBytes;
  for (int k = kEditorLines - 1; k > line + 1; --k) buffer.lines[k] = buffer.lines[k - 1];
  EditorLine& cur = buffer.lines[line];
  EditorLine& made = buffer.lines[line + 1];
  Clear(made);
  // The bytes from the cursor on move, also text that insert left behind
  // the line's end.
  std::memcpy(made.text, cur.text + at, kLineBytes - at);
  std::memset(cur.text + at, 0, kLineBytes - at);
  made.lineEnd = cur.lineEnd;
  SetLength(made);
  cur.lineEnd = 0;
  SetLength(cur);
  return true;
}

void DeleteLineText(LineBuffer& buffer, int line) {
  for (int k = line; k < kEditorLines - 1; ++k) buffer.lines[k] = buffer.lines[k + 1];
  Clear(buffer.lines[kEditorLines - 1]);
}

int CountTextCharacters(const LineBuffer& buffer, bool withPrefix) {
  int count = 0;
  const EditorLine* last = nullptr;
  for (const EditorLine& line : buffer.lines) {
    if (!IsOccupied(line)) continue;
    count += LineLength(line) + 1;
    last = &line;
  }
  if (last != nullptr && !HasParagraphMark(*last)) --count;
  return withPrefix ? count + kMarginPrefixSize : count;
}

int FirstFreeLine(const LineBuffer& buffer) {
  int k = 0;
  while (k < kEditorLines && IsOccupied(buffer.lines[k])) ++k;
  return k;
}

}  // namespace fich
