#include "storage/text_fold.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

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

// The characters of a page of the basic plane: U+xx00 to U+xxFF.
constexpr int kPageSize = 256;
constexpr int kPageCount = static_cast<int>(kPlaneSize) / kPageSize;

struct FoldPage {
  FoldEntry entries[kPageSize];
};

// The folds of page `page`'s characters.
FoldPage FoldsOfPage(int page) {
  FoldPage folds;
  std::string folded;
  for (int k = 0; k < kPageSize; ++k) {
    const auto c = static_cast<char32_t>(page * kPageSize + k);
    if (c < kFirstTwoByte || (c >= 0xD800 && c <= 0xDFFF)) continue;  // never looked up
    folded.clear();
    AppendScalarFold(c, &folded);
    if (folded.size() > kEntryBytes) {
      // Longer folds are kept unfolded: none is known.
      folded.clear();
      AppendUtf8(c, &folded);
    }
    folds.entries[k].length = static_cast<uint8_t>(folded.size());
    std::memcpy(folds.entries[k].bytes, folded.data(), folded.size());
  }
  return folds;
}

// Page kPage's folds, worked out at its first use: utf8proc maps through
// an allocation per call, which a search must not pay for each character,
// and a page at a time costs a search only the pages its text uses.
template <int kPage>
const FoldPage& PageFolds() {
  static const FoldPage folds = FoldsOfPage(kPage);
  return folds;
}

using PageFoldsOf = const FoldPage& (*)();

template <size_t... kPages>
constexpr std::array<PageFoldsOf, kPageCount> MakePageTable(std::index_sequence<kPages...>) {
  return {&PageFolds<static_cast<int>(kPages)>...};
}

constexpr std::array<PageFoldsOf, kPageCount> kPageFolds =
    MakePageTable(std::make_index_sequence<kPageCount>{});

// Whether `scalar` folds to itself without a look-up: the CJK ideographs
// (no case, no decomposition, no mark) and the Hangul syllables.
bool FoldsToItself(char32_t scalar) {
  return (scalar >= 0x3400 && scalar <= 0x4DBF) || (scalar >= 0x4E00 && scalar <= 0x9FFF) ||
         (scalar >= kFirstHangul && scalar <= kLastHangul);
}

}  // namespace

size_t FoldUtf8ForSearch(const char* text, size_t size, char* out) {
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
    if (FoldsToItself(at.scalar)) {
      std::memcpy(out + k, text + i, at.length);
      k += at.length;
    } else if (at.scalar < kPlaneSize) {
      const FoldEntry& e = kPageFolds[at.scalar / kPageSize]().entries[at.scalar % kPageSize];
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
