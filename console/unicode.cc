#include "console/unicode.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "console/control_bytes.h"

namespace fich {
namespace {

constexpr unsigned char kFirstNonAscii = 0x80;

bool IsAscii(char ch) { return static_cast<unsigned char>(ch) < kFirstNonAscii; }

char LowerAscii(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// What ASCII text becomes in a mapping: itself or its lower case.
enum class AsciiCase { kKeep, kLower };

// Appends `utf8` mapped by utf8proc with `options`. ASCII that no
// following character can combine with is mapped here, and every byte
// that is not valid UTF-8 is copied alone: the rest goes to utf8proc in
// stretches, which maps each the way it maps the whole text, since no
// character composes, decomposes or reorders across such ASCII.
void AppendMapped(std::string_view utf8, utf8proc_option_t options, AsciiCase ascii,
                  std::string* out) {
  size_t i = 0;
  while (i < utf8.size()) {
    if (IsAscii(utf8[i]) && (i + 1 == utf8.size() || IsAscii(utf8[i + 1]))) {
      out->push_back(ascii == AsciiCase::kLower ? LowerAscii(utf8[i]) : utf8[i]);
      ++i;
      continue;
    }
    size_t end = i;
    Utf8Scalar at = DecodeUtf8(utf8.substr(end));
    while (at.status == Utf8Status::kValid) {
      end += at.length;
      if (end == utf8.size()) break;
      if (IsAscii(utf8[end]) && (end + 1 == utf8.size() || IsAscii(utf8[end + 1]))) break;
      at = DecodeUtf8(utf8.substr(end));
    }
    if (end == i) {
      out->push_back(utf8[i]);
      ++i;
      continue;
    }
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data() + i),
                     static_cast<utf8proc_ssize_t>(end - i), &mapped, options);
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
    if (length >= 0) {
      out->append(reinterpret_cast<const char*>(mapped), static_cast<size_t>(length));
    } else {
      // Only a failed allocation fails on valid text: keep it as it is.
      out->append(utf8.substr(i, end - i));
    }
    i = end;
  }
}

}  // namespace

Utf8Scalar DecodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < kFirstNonAscii) return {Utf8Status::kValid, lead, 1};
  // The continuation bytes the lead promises, and the range the first of
  // them must lie in so that the form is neither overlong, a surrogate
  // nor past U+10FFFF.
  size_t more = 0;
  char32_t scalar = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    scalar = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    scalar = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {Utf8Status::kInvalid, 0, 1};
  }
  for (size_t k = 1; k <= more; ++k) {
    if (k == bytes.size()) return {Utf8Status::kCut, 0, k};
    const auto c = static_cast<unsigned char>(bytes[k]);
    if (c < low || c > high) return {Utf8Status::kInvalid, 0, 1};
    low = 0x80;
    high = 0xBF;
    scalar = scalar << 6 | (c & 0x3F);
  }
  return {Utf8Status::kValid, scalar, more + 1};
}

void AppendUtf8(char32_t scalar, std::string* out) {
  if (scalar < 0x80) {
    out->push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out->push_back(static_cast<char>(0xC0 | scalar >> 6));
    out->push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | scalar >> 12));
    out->push_back(static_cast<char>(0x80 | (scalar >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | scalar >> 18));
    out->push_back(static_cast<char>(0x80 | (scalar >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (scalar >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const Utf8Scalar at = DecodeUtf8(bytes.substr(i));
    if (at.status != Utf8Status::kValid) return false;
    i += at.length;
  }
  return true;
}

int ScalarWidth(char32_t scalar) {
  if (scalar >= 0x20 && scalar < 0x7F) return 1;
  const auto code = static_cast<utf8proc_int32_t>(scalar);
  // utf8proc gives controls no width; the screen shows them as glyphs.
  if (utf8proc_category(code) == UTF8PROC_CATEGORY_CC) return 1;
  return utf8proc_charwidth(code);
}

size_t NextCharacterBoundary(std::string_view utf8, size_t from) {
  // Two ASCII characters always part, but for a carriage return and line
  // feed.
  if (IsAscii(utf8[from]) && (from + 1 == utf8.size() || IsAscii(utf8[from + 1]))) {
    const bool crlf =
        utf8[from] == kCarriageReturn && from + 1 < utf8.size() && utf8[from + 1] == kLineFeed;
    return from + (crlf ? 2 : 1);
  }
  const Utf8Scalar first = DecodeUtf8(utf8.substr(from));
  if (first.status != Utf8Status::kValid) return from + 1;
  utf8proc_int32_t state = 0;
  auto previous = static_cast<utf8proc_int32_t>(first.scalar);
  size_t at = from + first.length;
  while (at < utf8.size()) {
    const Utf8Scalar next = DecodeUtf8(utf8.substr(at));
    if (next.status != Utf8Status::kValid) break;
    const auto scalar = static_cast<utf8proc_int32_t>(next.scalar);
    if (utf8proc_grapheme_break_stateful(previous, scalar, &state)) break;
    previous = scalar;
    at += next.length;
  }
  return at;
}

size_t PreviousCharacterBoundary(std::string_view utf8, size_t to) {
  size_t start = 0;
  for (size_t at = 0; at < to;) {
    start = at;
    at = NextCharacterBoundary(utf8, at);
  }
  return start;
}

int CharacterWidth(std::string_view character) {
  int width = 0;
  size_t i = 0;
  while (i < character.size()) {
    const Utf8Scalar at = DecodeUtf8(character.substr(i));
    width = std::max(width, at.status == Utf8Status::kValid ? ScalarWidth(at.scalar) : 1);
    i += at.status == Utf8Status::kValid ? at.length : 1;
  }
  return width;
}

int DisplayWidth(std::string_view utf8) {
  int width = 0;
  for (size_t at = 0; at < utf8.size();) {
    const size_t end = NextCharacterBoundary(utf8, at);
    width += CharacterWidth(utf8.substr(at, end - at));
    at = end;
  }
  return width;
}

void AppendCaseFold(char32_t scalar, std::string* out) {
  // Full case folding maps a scalar to at most 3.
  constexpr utf8proc_ssize_t kRoom = 4;
  utf8proc_int32_t folded[kRoom];
  int boundclass = 0;
  const utf8proc_ssize_t count = utf8proc_decompose_char(
      static_cast<utf8proc_int32_t>(scalar), folded, kRoom, UTF8PROC_CASEFOLD, &boundclass);
  if (count < 0 || count > kRoom) {
    AppendUtf8(scalar, out);
    return;
  }
  for (utf8proc_ssize_t k = 0; k < count; ++k) AppendUtf8(static_cast<char32_t>(folded[k]), out);
}

void AppendCaseFold(std::string_view utf8, std::string* out) {
  AppendMapped(utf8, UTF8PROC_CASEFOLD, AsciiCase::kLower, out);
}

void AppendComposed(std::string_view utf8, std::string* out) {
  AppendMapped(utf8, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE),
               AsciiCase::kKeep, out);
}

void AppendSearchFold(std::string_view utf8, std::string* out) {
  AppendMapped(utf8,
               static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE |
                                              UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK),
               AsciiCase::kLower, out);
}

}  // namespace fich
