// Search keys against record texts: a card record, or the window of a text
// file with any end-of-block character, of a code page 437 file (the key
// given as its bytes) or of a UTF-8 file (the key given as typed, UTF-8).
// The record's trigrams are marked as the index builder marks them;
// whatever the match accepts, the candidate mask of its map sector must
// let through.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "search/search.h"
#include "search/search_state.h"
#include "storage/card_format.h"
#include "testing/doubles_session.h"

using fich::fuzz::FuzzInput;
using fich::fuzz::Require;
using fich::testing::DoublesSession;

namespace {

// The first `blockEnd` byte of `window` in from..to, or -1.
int FindEnd(const uint8_t* window, int blockEnd, int from, int to) {
  for (int i = from; i <= to; ++i) {
    if (window[i] == blockEnd) return i;
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t flags = input.Byte();
  const bool textFile = (flags & 0x80) != 0;
  const bool firstRecord = (flags & 0x40) != 0;
  const fich::TextEncoding encoding =
      (flags & 0x20) != 0 ? fich::TextEncoding::kUtf8 : fich::TextEncoding::kCodePage437;
  const int j = flags & 0x0F;
  const int blockEnd = input.Byte() & 0x7F;
  const std::string key = input.Piece();
  // Letters in front of the text, up to 1,020 of them, so that the text's
  // end comes near the end of what is mapped and matched.
  std::string text(4 * input.Byte(), 'x');
  text += input.Rest();

  DoublesSession f;
  fich::Session& s = f.session;
  fich::SearchState& q = s.search;
  const size_t keyLength = key.size() < fich::kKeySize - 1 ? key.size() : fich::kKeySize - 1;
  std::memcpy(q.searchKey, key.data(), keyLength);
  q.searchKey[keyLength] = 0;
  if (fich::CheckSearchKey(q.searchKey) != fich::kKeyAccepted) return 0;
  q.browseMode = fich::BrowseMode::kSearch;
  if (encoding == fich::TextEncoding::kUtf8) {
    fich::PrepareSearchKey(s);
    fich::FitSearchKey(s, encoding);
  } else {
    // The key as its conversion to the code page leaves it: every byte.
    std::memcpy(q.priorKey, q.searchKey, fich::kKeySize);
    for (char* p = q.searchKey; *p != 0; ++p) {
      *p = static_cast<char>(fich::FoldAsciiLetter(static_cast<uint8_t>(*p)));
    }
    fich::ParseSearchKey(s);
    fich::HashKeyTrigrams(s);
  }

  fich::FileSlot& slot = s.storage.slots[0];
  slot.fileType = textFile ? fich::FileType::kTextFile : fich::FileType::kTextCard;
  slot.blockEnd = static_cast<int16_t>(blockEnd);
  slot.encoding = encoding;
  // The record as a read leaves it: its bytes, then zeros.
  std::string record = text.substr(0, textFile ? fich::kTextReadSize : fich::kMaxRecordLength);
  const int bytesRead = static_cast<int>(record.size());
  record.resize(fich::kMaxRecordLength + 1, '\0');
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record.data());
  uint8_t sector[fich::kMapSectorSize] = {};
  fich::MarkRecordTrigrams(s, 0, j, bytes, sector);
  const bool candidate = (fich::CandidateMask(s, sector) & fich::mapBitMask[j]) != 0;

  if (!textFile) {
    fich::FoldRecordText(s, record.data(), encoding);
    if (fich::MatchTerms(s)) Require(candidate, "a matching card record is a candidate");
    return 0;
  }
  // The blocks a search of this window matches: from the start of the file
  // for its first record, else from the window's first end-of-block
  // character, each running to the next one.
  int from = 0;
  if (!firstRecord) {
    const int end = FindEnd(bytes, blockEnd, 0, fich::kTextBlockSize - 1);
    from = end < 0 ? fich::kTextBlockSize : end;
  }
  const int last = bytesRead - 1;
  while (from <= fich::kTextBlockSize && from <= last) {
    const int end = FindEnd(bytes, blockEnd, from, last);
    const int to = end < 0 ? last : end;
    fich::FoldBlockText(s, record.data(), from, to, encoding);
    if (fich::MatchTerms(s)) Require(candidate, "a matching text block is a candidate");
    from = to + 1;
  }
  return 0;
}
