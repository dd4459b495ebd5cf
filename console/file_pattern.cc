#include "console/file_pattern.h"

#include <algorithm>
#include <cstring>

#include "console/unicode.h"

namespace fich {
namespace {

unsigned char Upper(char c) {
  return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// The part of `text` before its last dot, or all of it without a dot.
std::string_view BasePart(std::string_view text) { return text.substr(0, text.rfind('.')); }

// The part of `text` after its last dot; empty without a dot.
std::string_view ExtensionPart(std::string_view text) {
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return {};
  return text.substr(dot + 1);
}

bool MatchesPart(std::string_view pattern, std::string_view name) {
  size_t at = 0;  // the next character of `name`
  for (char c : pattern) {
    if (c == '*') return true;
    if (c == '?') {
      // Any one character (a UTF-8 sequence whole: its lead byte and the
      // continuation bytes after it), or nothing once the name's part has
      // ended.
      if (at < name.size()) ++at;
      while (at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) ++at;
      continue;
    }
    if (at == name.size() || Upper(c) != Upper(name[at])) return false;
    ++at;
  }
  return at == name.size();
}

}  // namespace

bool MatchesFilePattern(const char* pattern, const char* name) {
  std::string_view p(pattern);
  std::string_view n(name);
  return MatchesPart(BasePart(p), BasePart(n)) && MatchesPart(ExtensionPart(p), ExtensionPart(n));
}

bool FileNameBefore(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // compares the bytes as unsigned
}

void PutFoundName(std::string_view found, char* name, int size) {
  if (size < 1) return;
  size_t length = found.size();
  if (length > static_cast<size_t>(size - 1)) {
    // A cut name ends before the first character the cut would split.
    const size_t room = static_cast<size_t>(size - 1);
    length = 0;
    for (size_t next = NextCharacterBoundary(found, 0); next <= room;
         next = NextCharacterBoundary(found, next)) {
      length = next;
    }
  }
  std::memcpy(name, found.data(), length);
  name[length] = 0;
}

}  // namespace fich
