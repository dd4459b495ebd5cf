#include "storage/text_fold.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "console/unicode.h"

namespace fich {
namespace {

constexpr char32_t kFirstTwoByte = 0x80;
constexpr char32_t kPlaneSize = 0x10000;
constexpr char32_t kFirstHangul = 0xAC00;
constexpr char32_t kLastHangul = 0xD7A3;
// A character of the basic plane folds to at most 4 bytes (Hangul kept
// whole): its fold is held in one table entry.
constexpr size_t kEntryBytes = 4;

struct FoldEntry {
  uint8_t length = 0;
  char bytes[kEntryBytes] = {};
};

// ASCII in lower case, by byte.
constexpr std::array<char, 128> kLowerAscii = [] {
  std::array<char, 128> table{};
  for (int c = 0; c < 128; ++c) table[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return table;
}();

// The folded form of the character `scalar` appended to `out`.
void AppendScalarFold(char32_t scalar, std::string* out) {
  std::string character;
  AppendUtf8(scalar, &character);
  if (scalar >= kFirstHangul && scalar <= kLastHangul) {
    // Its decomposition would let a key of two jamo match a syllable of three.
    out->append(character);
  } else {
    AppendSearchFold(character, out);
  }
}

// The fold of every character of the basic plane from U+0080, worked out
// once at the first use: utf8proc maps through an allocation per call,
// which a search must not pay for each character.
const FoldEntry* PlaneFolds() {
  static const std::unique_ptr<FoldEntry[]> table = [] {
    auto entries = std::make_unique<FoldEntry[]>(kPlaneSize);
    std::string folded;
    for (char32_t c = kFirstTwoByte; c < kPlaneSize; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates never decode
      folded.clear();
      AppendScalarFold(c, &folded);
      if (folded.size() > kEntryBytes) {
        // Longer folds are kept unfolded: none is known.
        folded.clear();
        AppendUtf8(c, &folded);
      }
      entries[c].length = static_cast<uint8_t>(folded.size());
      std::memcpy(entries[c].bytes, folded.data(), folded.size());
    }
    return entries;
  }();
  return table.get();
}

}  // namespace

size_t FoldUtf8ForSearch(const char* text, size_t size, char* out) {
  const FoldEntry* plane = nullptr;
  size_t k = 0;
  size_t i = 0;
  while (i < size) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c < kFirstTwoByte) {
      out[k++] = kLowerAscii[c];
      ++i;
      continue;
    }
    const Utf8Scalar at = DecodeUtf8(std::string_view(text + i, size - i));
    if (at.status == Utf8Status::kCut) break;
    if (at.status == Utf8Status::kInvalid) {
      out[k++] = static_cast<char>(c);
      ++i;
      continue;
    }
    if (at.scalar < kPlaneSize) {
      if (plane == nullptr) plane = PlaneFolds();
      const FoldEntry& e = plane[at.scalar];
      std::memcpy(out + k, e.bytes, kEntryBytes);
      k += e.length;
    } else {
      // Beyond the basic plane: rare enough to fold as it comes.
      std::string folded;
      AppendScalarFold(at.scalar, &folded);
      if (folded.size() > kMostFoldGrowth * at.length) folded.assign(text + i, at.length);
      std::memcpy(out + k, folded.data(), folded.size());
      k += folded.size();
    }
    i += at.length;
  }
  out[k] = 0;
  return k;
}

}  // namespace fich
