/*
 * Splits a record buffer into a margin prefix and lines without copying. The three readers differ
 * only in when they accept a prefix; WithPrefix and TextEnd then set the bounds that TextLines
 * walks. The result points into the caller's buffer, which must outlive it.
 */
#include "storage/record_text.h"

#include <cstring>

namespace fich {

namespace {

// The position of the first NUL of `buffer` from `from` on, or `limit`.
int TextEnd(const char* buffer, int from, int limit) {
  // A prefix that fills the slot gives from = limit = 3, so size equals linesStart and there are
  // no lines.
  if (from >= limit) return from;
  const void* nul = std::memchr(buffer + from, 0, static_cast<size_t>(limit - from));
  return nul != nullptr ? static_cast<int>(static_cast<const char*>(nul) - buffer) : limit;
}

// The text of `buffer` with the prefix `present` or not, read from its
// bytes.
RecordText WithPrefix(const char* buffer, int limit, bool present) {
  RecordText text;
  text.bytes = reinterpret_cast<const uint8_t*>(buffer);
  if (present) {
    text.prefix.present = true;
    text.prefix.margin = text.bytes[2];
    text.linesStart = kMarginPrefixSize;
  }
  // The search starts past the prefix, so a margin byte of 0 does not end the text: 5, 1, 0, a, b,
  // NUL gives size 5.
  text.size = TextEnd(buffer, text.linesStart, limit < 0 ? 0 : limit);
  return text;
}

uint8_t Byte(const char* buffer, int i) { return static_cast<uint8_t>(buffer[i]); }

}  // namespace

RecordText StoredText(const char* buffer, int limit) { return WithPrefix(buffer, limit, false); }

RecordText ReadRecordText(const char* buffer, int limit) {
  return WithPrefix(buffer, limit,
                    limit >= kMarginPrefixSize && Byte(buffer, 0) == kMarginPrefixByte);
}

RecordText ReadPrintedText(const char* buffer, int limit) {
  // The size test comes first so that no byte past limit is read.
  const bool present = limit >= kMarginPrefixSize && Byte(buffer, 0) == kMarginPrefixByte &&
                       Byte(buffer, 1) == kMarginPrefixMark && Byte(buffer, 2) != 0;
  return WithPrefix(buffer, limit, present);
}

int WriteMarginPrefix(char* out, int margin) {
  out[0] = static_cast<char>(kMarginPrefixByte);
  out[1] = static_cast<char>(kMarginPrefixMark);
  out[2] = static_cast<char>(margin);
  return kMarginPrefixSize;
}

bool TextLines::Next(TextLine* line) {
  if (pos_ >= text_.size) return false;
  int end = pos_;
  while (end < text_.size && !IsLineEnd(text_.bytes[end])) ++end;
  line->start = pos_;
  line->length = end - pos_;
  line->end = end < text_.size ? text_.bytes[end] : kTextEnd;
  pos_ = end < text_.size ? end + 1 : end;
  // In a, 13, 10, b the 13 leaves pos_ at 2; skipping the 10 starts the next line at 3 instead of
  // yielding an empty one.
  if (ends_ == LineEnds::kCrLfAsOne && line->end == kLineParagraphEnd && pos_ < text_.size &&
      text_.bytes[pos_] == kLineWrappedEnd) {
    ++pos_;
  }
  return true;
}

}  // namespace fich
