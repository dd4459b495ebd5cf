// Search keys against record texts: a card record, or the window of a text
// file with any end-of-block character. The record's trigrams are marked
// as the index builder marks them; whatever the match accepts, the
// candidate mask of its map sector must let through.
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
  fich::PrepareSearchKey(s);

  fich::FileSlot& slot = s.storage.slots[0];
  slot.fileType = textFile ? fich::FileType::kTextFile : fich::FileType::kTextCard;
  slot.blockEnd = static_cast<int16_t>(blockEnd);
  // The record as a read leaves it: its bytes, then zeros.
  std::string record = text.substr(0, textFile ? fich::kTextReadSize : fich::kMaxRecordLength);
  const int bytesRead = static_cast<int>(record.size());
  record.resize(fich::kMaxRecordLength + 1, '\0');
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record.data());
  uint8_t sector[fich::kMapSectorSize] = {};
  fich::MarkRecordTrigrams(s, 0, j, bytes, sector);
  const bool candidate = (fich::CandidateMask(s, sector) & fich::mapBitMask[j]) != 0;

  if (!textFile) {
    fich::FoldRecordText(s, record.data());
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
    fich::FoldBlockText(s, record.data(), from, to);
    if (fich::MatchTerms(s)) Require(candidate, "a matching text block is a candidate");
    from = to + 1;
  }
  return 0;
}
