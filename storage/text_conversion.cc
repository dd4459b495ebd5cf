#include "storage/text_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/code_page.h"
#include "console/messages.h"
#include "console/screen_model.h"
#include "console/unicode.h"

namespace fich {
namespace {

constexpr uint8_t kFirstNonAscii = 0x80;
constexpr uint8_t kFirstPrintable = 0x20;

}  // namespace

void AppendCp437RecordAsUtf8(std::string_view bytes, std::string* out) {
  for (char ch : bytes) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte < kFirstNonAscii) {
      out->push_back(ch);
    } else {
      out->append(Cp437Utf8(byte));
    }
  }
}

int64_t AppendUtf8RecordAsCp437(std::string_view utf8, std::string* out) {
  std::string composed;
  AppendComposed(utf8, &composed);
  int64_t replaced = 0;
  const std::string_view text(composed);
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c < kFirstNonAscii) {
      out->push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const Utf8Scalar at = DecodeUtf8(text.substr(i));
    const bool valid = at.status == Utf8Status::kValid;
    i += valid ? at.length : 1;
    // The glyph of a control byte would become that control: a line end
    // or a margin prefix the text never had.
    const int byte = valid ? Cp437ByteOf(at.scalar) : -1;
    if (byte < kFirstPrintable) {
      out->push_back('?');
      ++replaced;
    } else {
      out->push_back(static_cast<char>(byte));
    }
  }
  return replaced;
}

size_t Utf8FitLength(std::string_view utf8, size_t limit) {
  if (utf8.size() <= limit) return utf8.size();
  size_t fit = 0;
  for (size_t at = 0; at < utf8.size();) {
    const size_t next = NextCharacterBoundary(utf8, at);
    if (next > limit) break;
    fit = next;
    at = next;
  }
  if (fit > 0) return fit;
  // One character longer than the limit (a base with a long run of marks):
  // cut between its scalars.
  for (size_t at = 0; at < utf8.size();) {
    const Utf8Scalar scalar = DecodeUtf8(utf8.substr(at));
    const size_t next = at + (scalar.status == Utf8Status::kValid ? scalar.length : 1);
    if (next > limit) break;
    fit = next;
    at = next;
  }
  return fit;
}

ConvertedRecord ConvertRecordText(std::string_view text, TextEncoding from, TextEncoding to,
                                  int length, char* out) {
  ConvertedRecord result;
  std::string converted;
  std::string_view target = text;
  if (from != to) {
    if (to == TextEncoding::kUtf8) {
      AppendCp437RecordAsUtf8(text, &converted);
    } else {
      result.replaced = AppendUtf8RecordAsCp437(text, &converted);
    }
    target = converted;
  }
  size_t kept = std::min(target.size(), static_cast<size_t>(length));
  if (kept < target.size()) {
    result.cut = true;
    if (to == TextEncoding::kUtf8) kept = Utf8FitLength(target, kept);
  }
  std::memcpy(out, target.data(), kept);
  std::memset(out + kept, 0, static_cast<size_t>(length) - kept);
  return result;
}

void TellReplacedCharacters(Session& s, int64_t replaced) {
  if (replaced == 0) return;
  char text[kScreenCols + 1];
  std::snprintf(text, sizeof text, "%lld %s had no code page 437 byte and became ?  ",
                static_cast<long long>(replaced), replaced == 1 ? "character" : "characters");
  // Row 2 holds the message and its Enter prompt up to a count of two
  // digits; a longer one goes on row 1 with the prompt below it.
  constexpr size_t kEnterPromptSize = sizeof "Press <enter> to continue ";
  if (std::strlen(text) + kEnterPromptSize - 1 <= static_cast<size_t>(kScreenCols)) {
    ShowRowTwoMessage(s, "%s", text);
  } else {
    ShowMenuRowsMessage(s, text);
  }
}

}  // namespace fich
