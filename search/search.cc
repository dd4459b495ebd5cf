#include "search/search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>

#include "console/console.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "console/text_codec.h"
#include "console/unicode.h"
#include "dialog/field_input.h"
#include "dialog/menus.h"
#include "dialog/shown_text.h"
#include "search/read_ahead.h"
#include "search/record_display.h"
#include "session.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "storage/text_fold.h"

namespace fich {
namespace {

constexpr int kKeyRow = 1;
constexpr int kKeyColumn = 12;
// The row of the browse menu, where the search tells what it found.
constexpr int kNoticeRow = 22;
constexpr int kKeyLastPos = kKeyCharacters - 1;
constexpr int kMinKeyLength = 3;
constexpr int kMinTermLength = 3;
// The part of a card record that takes part in matching, before folding.
constexpr int kMatchedRecordBytes = kMappedCardBytes;
static_assert(kMatchBufferSize == kMostFoldGrowth * kMatchedRecordBytes + 1);
static_assert(kTermSize == kMostFoldGrowth * (kKeySize - 1) + 1);
// How often long work shows the record it is at and lets the display
// refresh (which it does when its last refresh is 100 ms old).
constexpr std::chrono::milliseconds kProgressStep{10};
// How long the search waits for the workers before it shows its progress.
constexpr std::chrono::milliseconds kReadAheadWait{5};
// How many sectors of a run the search tries between two looks at the
// clock: a sector held in memory costs less to try than the clock to read.
constexpr int32_t kProgressSectors = 64;

// Whether mapBitMask[j] is bit j with its bytes swapped, for every j.
constexpr bool MapBitsAreSwappedBits() {
  for (int j = 0; j < kRecordsPerSector; ++j) {
    const unsigned bit = 1u << j;
    if (mapBitMask[j] != static_cast<uint16_t>(bit >> 8 | bit << 8)) return false;
  }
  return true;
}
static_assert(MapBitsAreSwappedBits());

// Word h of a map sector, stored little-endian.
uint16_t MapWord(const uint8_t* words, int h) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t word;
    std::memcpy(&word, words + 2 * h, sizeof word);
    return word;
  } else {
    return static_cast<uint16_t>(words[2 * h] | words[2 * h + 1] << 8);
  }
}

// FoldAsciiLetter of every byte.
const std::array<uint8_t, 256>& FoldTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> folded{};
    for (int c = 0; c < 256; ++c) folded[c] = FoldAsciiLetter(static_cast<uint8_t>(c));
    return folded;
  }();
  return table;
}

// FoldRecordText into `target`.
void FoldRecordInto(char* target, const char* source, TextEncoding encoding) {
  if (encoding == TextEncoding::kUtf8) {
    FoldUtf8ForSearch(source, strnlen(source, kMatchedRecordBytes), target);
    return;
  }
  const std::array<uint8_t, 256>& fold = FoldTable();
  int i = 0;
  for (; i < kMatchedRecordBytes && source[i] != 0; ++i) {
    target[i] = static_cast<char>(fold[static_cast<uint8_t>(source[i])]);
  }
  target[i] = 0;
}

// Whether `c` continues a UTF-8 sequence.
bool IsContinuationByte(uint8_t c) { return (c & 0xC0) == 0x80; }

// The most continuation bytes a UTF-8 sequence has.
constexpr int kMostContinuationBytes = 3;

// FoldBlockText into `target`.
void FoldBlockInto(char* target, const char* source, int from, int to, TextEncoding encoding) {
  if (encoding == TextEncoding::kUtf8) {
    // A character that the block's start cuts is the block before's; one
    // that its end cuts (left out by the folding) is the next one's.
    for (int k = 0; k < kMostContinuationBytes && from <= to &&
                    IsContinuationByte(static_cast<uint8_t>(source[from]));
         ++k) {
      ++from;
    }
    const size_t length =
        FoldUtf8ForSearch(source + from, static_cast<size_t>(to - from + 1), target);
    // Only a zero byte folds to zero.
    std::replace(target, target + length, '\0', ' ');
    return;
  }
  const std::array<uint8_t, 256>& fold = FoldTable();
  int k = 0;
  for (int i = from; i <= to; ++i) {
    uint8_t c = static_cast<uint8_t>(source[i]) & 0x7F;
    if (c == 0) c = ' ';
    target[k++] = static_cast<char>(fold[c]);
  }
  target[k] = 0;
}

// Splits `key` into the key's groups of terms: each byte a character of a
// code page 437 key (folded already), each character as
// NextCharacterBoundary cuts it, folded, of a UTF-8 key. Marks the accepted
// separators in `marked` (the bytes of a code page 437 key) when given.
void ParseKeyCharacters(SearchState& q, std::string_view key, TextEncoding encoding, char* marked) {
  std::memset(q.keyTerms, 0, sizeof q.keyTerms);
  std::memset(q.termLast, 0, sizeof q.termLast);
  q.keyStop = KeyStop::kWhole;
  int g = 0;
  int t = 0;
  int n = 0;           // the term's bytes
  int characters = 0;  // the term's characters
  size_t i = 0;
  while (i < key.size()) {
    const size_t end = encoding == TextEncoding::kUtf8 ? NextCharacterBoundary(key, i) : i + 1;
    const auto c = static_cast<uint8_t>(key[i]);
    if (c == '&' || c == '|') {
      const bool group = c == '|';
      if (n < kMinTermLength) {
        q.keyStop = KeyStop::kShortTerm;
        break;
      }
      if (group ? g + 1 == kKeyGroups : t + 1 == kGroupTerms) {
        q.keyStop = group ? KeyStop::kKeyFull : KeyStop::kGroupFull;
        break;
      }
      if (group) {
        ++g;
        t = 0;
      } else {
        ++t;
      }
      q.termLast[g] = t;
      if (marked != nullptr) marked[i] = static_cast<char>(group ? kGroupMark : kTermMark);
      n = characters = 0;
    } else if (c < ' ') {
      q.keyStop = KeyStop::kControl;
      break;
    } else {
      char folded[kMostFoldGrowth * kKeySize + 1];
      size_t length = 1;
      folded[0] = static_cast<char>(c);
      if (encoding == TextEncoding::kUtf8) {
        length = FoldUtf8ForSearch(key.data() + i, end - i, folded);
      }
      // (Room for the whole key folded: a guard only.)
      if (n + length > static_cast<size_t>(kTermSize - 1)) {
        q.keyStop = KeyStop::kTermFull;
        break;
      }
      std::memcpy(q.keyTerms[g][t] + n, folded, length);
      n += static_cast<int>(length);
      if (++characters == kMostTermCharacters) {
        if (end < key.size()) q.keyStop = KeyStop::kTermFull;
        break;
      }
    }
    i = end;
  }
  q.groupLast = g;
}

// Fills row 2 with blanks in `attr` and leaves the cursor at its start.
void FillRowTwo(Session& s, uint8_t attr) {
  SetCursor(s, 2, 0);
  WriteCells(s, kScreenCols, ' ', attr);
}

// Clears the key field from its first column to the end of row 1.
void ClearKeyField(Session& s) {
  SetCursor(s, kKeyRow, kKeyColumn);
  ClearLine(s, 0, 0);
}

// Shows the key (UTF-8) in the cleared key field, whole characters, and
// puts the cursor on the field's first column.
void ShowKeyText(Session& s, const char* key) {
  SetCursor(s, kKeyRow, kKeyColumn);
  ShowText(s, key, kKeyCharacters);
  SetCursor(s, kKeyRow, kKeyColumn);
}

// The first position from `from` to `to` of the window that holds the
// end-of-block character, or -1.
int FindBlockEnd(const char* window, int blockEnd, int from, int to) {
  for (int i = from; i <= to; ++i) {
    if (static_cast<uint8_t>(window[i]) == blockEnd) return i;
  }
  return -1;
}

// Calls `block()` with `from` and `to` set to each block of a text file's
// window that starts in its first 257 bytes, until it returns false:
// record 1's first block starts at the beginning of the file, every later
// record's after its first end-of-block character. The zeros after the end
// of the file (past `bytes`) are no text to be found.
template <typename Block>
void ForEachBlock(const FileSlot& f, int32_t record, const char* window, int bytes, int& from,
                  int& to, Block block) {
  if (record == 1) {
    // A byte order mark is never matched.
    from = f.encoding == TextEncoding::kUtf8 ? f.textStart : 0;
  } else {
    const int end = FindBlockEnd(window, f.blockEnd, 0, kTextBlockSize - 1);
    from = end < 0 ? kTextBlockSize : end;
  }
  const int last = std::min(kTextReadSize, bytes) - 1;
  while (from <= kTextBlockSize && from <= last) {
    const int end = FindBlockEnd(window, f.blockEnd, from, last);
    to = end < 0 ? last : end;
    if (!block()) return;
    from = to + 1;
  }
}

// Shows the record currentRecord is at and lets the display refresh, when
// that is due: the record number drawn for every record tried would cost
// more than the search itself, and only a refresh shows it.
void KeepProgressShown(Session& s, int slot) {
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  if (now < s.search.progressDue) return;
  s.search.progressDue = now + kProgressStep;
  ShowRecordNumber(s, slot);
  KeepDisplayCurrent(s);
}

// Shows the current record on a hit and runs the browse menu, or hands
// the hit to the hit sink when one is set.
void ShowHit(Session& s, int slot) {
  ++s.search.hitsFound;
  ShowRecordNumber(s, slot);
  if (s.search.hitSink) {
    s.search.searchAbort = s.search.hitSink(s, slot);
    return;
  }
  DisplayRecord(s, slot, s.storage.recordBuffer);
  s.search.searchAbort = BrowseMenu(s, slot);
}

// Tries records first..count one after the other; the browse menu may move
// currentRecord, and the scan goes on after wherever it was left.
void ScanRecords(Session& s, int slot, int32_t count) {
  FileSlot& f = s.storage.slots[slot];
  for (int64_t r = 1; r <= count; r = static_cast<int64_t>(f.currentRecord) + 1) {
    f.currentRecord = static_cast<int32_t>(r);
    TryRecord(s, slot);
    if (s.search.searchAbort == kKeyEsc) return;
  }
}

// Tries the candidates of map sector k (bit j of `candidates`: record
// 16 (k - 1) + j). Those outside `worth` are known to hold no hit and are
// passed over, unless a record or map sector was written since the
// writeCount `writes`: what was read before may be out of date.
void TrySectorCandidates(Session& s, int slot, int32_t k, uint16_t candidates, uint16_t worth,
                         uint64_t writes) {
  FileSlot& f = s.storage.slots[slot];
  const int64_t first = static_cast<int64_t>(kRecordsPerSector) * (k - 1);
  for (int j = 0; j < kRecordsPerSector && (candidates >> j) != 0; ++j) {
    if (((candidates >> j) & 1) == 0) continue;
    f.currentRecord = static_cast<int32_t>(first + j);
    if (((worth >> j) & 1) != 0 || s.storage.writeCount != writes) {
      TryRecord(s, slot);
      if (s.search.searchAbort == kKeyEsc) return;
    } else {
      KeepProgressShown(s, slot);
    }
  }
}

// Tries the candidates of map sector k for the planned key, read through
// NextSearchSector; false when it could not be read (reported).
bool ScanSector(Session& s, int slot, const CandidatePlan& plan, int32_t k, int32_t count) {
  const uint8_t* sector = NextSearchSector(s, slot, k);
  if (sector == nullptr) {
    s.search.searchFailed = true;
    return false;
  }
  // The clock is looked at every kProgressSectors sectors of a run, and
  // after each sector read alone (which may have taken long).
  if (k % kProgressSectors == 0 || s.search.runSectors == 0 || s.search.runFailed) {
    KeepProgressShown(s, slot);
  }
  // The candidates are taken now: a hit's browse menu may reuse the buffer.
  TrySectorCandidates(s, slot, k, SectorCandidates(plan, sector, k, count), 0xFFFF, 0);
  return true;
}

// Tries the sectors of the run that starts at sector k (to `last` at most)
// as the workers sifted them, or reads them through NextSearchSector when
// the workers could not. The next sector to try; past `last` when a read
// failed (reported). Stops after the sector where a record or map sector
// is written: the workers' work is then out of date.
int32_t ScanSiftedRun(Session& s, int slot, const CandidatePlan& plan, ReadAhead& ahead, int32_t k,
                      int32_t last, int32_t count) {
  FileSlot& f = s.storage.slots[slot];
  const int64_t run = (k - 1) / kRunSectors;
  const RunSift* sift = nullptr;
  // The workers may be slow (a cold disk): the progress is shown meanwhile.
  while ((sift = ahead.Take(run, kReadAheadWait)) == nullptr) KeepProgressShown(s, slot);
  const int32_t end = std::min<int32_t>(last, k + kRunSectors - 1);
  if (sift->failed) {
    ahead.Release(run);
    for (; k <= end; ++k) {
      if (!ScanSector(s, slot, plan, k, count)) return last + 1;
      if (s.search.searchAbort == kKeyEsc) return k + 1;
    }
    return k;
  }
  KeepProgressShown(s, slot);
  s.storage.storageError = kStorageOk;
  const uint64_t writes = s.storage.writeCount;
  for (int i = 0; k <= end; ++i, ++k) {
    f.mapSector = k;
    TrySectorCandidates(s, slot, k, sift->candidates[i], sift->matches[i], writes);
    if (s.search.searchAbort == kKeyEsc || s.storage.writeCount != writes) {
      ++k;
      break;
    }
  }
  ahead.Release(run);
  return k;
}

// Tries the candidates of every map sector of an indexed file, never record
// 0 nor one past `count`; a large map is read ahead by worker threads.
void ScanMapSectors(Session& s, int slot, int32_t count) {
  FileSlot& f = s.storage.slots[slot];
  const int64_t size = s.dev.files->Seek(f.indexHandle, 0, SeekOrigin::kEnd);
  if (size < 0) {
    ReportFileFailure(s, "Error reading index file");
    s.search.searchFailed = true;
    return;
  }
  const int64_t sectors = size / kMapSectorSize - 1;
  f.mapSectorCount = static_cast<int32_t>(sectors > std::numeric_limits<int32_t>::max()
                                              ? std::numeric_limits<int32_t>::max()
                                              : sectors);
  // From the sector that holds no record of 1..count on, nothing is read.
  const int32_t last = count < 1 ? 0
                                 : static_cast<int32_t>(std::min<int64_t>(
                                       f.mapSectorCount, count / kRecordsPerSector + 1));
  const CandidatePlan plan = PlanCandidates(s.search);
  std::unique_ptr<ReadAhead> ahead;
  if (ReadAheadFits(s, slot, last)) ahead = std::make_unique<ReadAhead>(s, slot, plan, last, count);
  const uint64_t writes = s.storage.writeCount;
  int32_t k = 1;
  while (k <= last && s.search.searchAbort != kKeyEsc) {
    // After a write the workers are stopped and what they did is forgotten.
    if (ahead != nullptr && s.storage.writeCount != writes) ahead.reset();
    if (ahead != nullptr) {
      k = ScanSiftedRun(s, slot, plan, *ahead, k, last, count);
    } else if (ScanSector(s, slot, plan, k, count)) {
      ++k;
    } else {
      return;
    }
  }
}

// Reads map sectors k onwards (at most kRunSectors, none past the map's
// last) of the slot's index file into the run buffer in one read. False
// when k is no sector of the map; a failed or short read is held as a
// failed run.
bool ReadMapRun(Session& s, int slot, int32_t k) {
  const FileSlot& f = s.storage.slots[slot];
  SearchState& q = s.search;
  FileServices& files = *s.dev.files;
  q.runSectors = 0;
  if (k < 1 || k > f.mapSectorCount) return false;
  const int32_t sectors = std::min<int32_t>(kRunSectors, f.mapSectorCount - k + 1);
  const int64_t bytes = static_cast<int64_t>(kMapSectorSize) * sectors;
  // Allocated at the first run and kept for the rest of the program.
  if (q.runBuffer.empty()) q.runBuffer.resize(static_cast<size_t>(kMapSectorSize) * kRunSectors);
  q.runFailed =
      files.Seek(f.indexHandle, static_cast<int64_t>(kMapSectorSize) * k, SeekOrigin::kStart) < 0 ||
      files.Read(f.indexHandle, q.runBuffer.data(), bytes) != bytes;
  q.runSlot = slot;
  q.runFirst = k;
  q.runSectors = sectors;
  q.runWriteCount = s.storage.writeCount;
  return true;
}

}  // namespace

void SearchCommand(Session& s, int slot, SearchScope scope) {
  int first = slot;
  int last = slot;
  if (OpenFileLetter(s) == 0) {
    ShowNoFileOpen(s);
    return;
  }
  if (scope != SearchScope::kThisFile) {
    for (;;) {
      int letter = OpenFileLetter(s);
      int choice = letter > 0 ? letter : SearchFileMenu(s);
      if (choice == kKeyEsc) return;
      if (choice == 'A') {
        first = 0;
        for (int k = 0; k < kSlotCount; ++k) {
          if (s.storage.slots[k].status == SlotStatus::kOpen) last = k;
        }
        break;
      }
      if (choice == 'P' || choice == 'S' || choice == 'T') {
        first = last = choice == 'P' ? 0 : choice == 'S' ? 1 : 2;
        if (s.storage.slots[first].status == SlotStatus::kOpen) break;
        ShowFileNotOpened(s);
      }
      // Any other answer (a start-up script byte) asks again.
    }
  }
  bool nothingTold = false;
  for (;;) {
    ClearMenuRows(s);
    SetCursor(s, kKeyRow, 0);
    PrintText(s, "Enter Key:  ");
    s.search.browseMode = BrowseMode::kSearch;
    const int entered = EnterSearchKey(s);
    // What the last key found is told until the next key is given.
    if (nothingTold) ClearRow(s, kNoticeRow);
    nothingTold = false;
    if (entered == kKeyEsc) return;
    FillRowTwo(s, s.normalAttr);
    SetCursor(s, kNoticeRow, 0);
    s.search.hitsFound = 0;
    s.search.searchFailed = false;
    for (int k = first; k <= last; ++k) {
      if (s.storage.slots[k].status != SlotStatus::kOpen) continue;
      const int w = s.windowSettings.slotWindow[k];
      s.search.searchAbort = 0;
      ClearWindow(s, w);
      DrawWindowFrame(s, 2, w);
      SearchFile(s, k);
      DrawWindowFrame(s, 1, w);
      bool more = false;
      for (int n = k + 1; n <= last; ++n)
        more = more || s.storage.slots[n].status == SlotStatus::kOpen;
      // Its answer is not used: Esc does not skip the next file.
      if (more) EndOfSearchNotice(s, k);
    }
    // Told without a wait, so that a start-up script's next key goes on.
    if (s.search.hitsFound == 0 && !s.search.searchFailed) {
      ShowOnRow(s, kNoticeRow, kNothingFound);
      nothingTold = true;
    }
  }
}

int EnterSearchKey(Session& s) {
  SearchState& q = s.search;
  q.searchKey[0] = 0;
  q.keyDescriptor[1] = 'N';
  q.searchAbort = 0;
  for (;;) {
    FillRowTwo(s, s.highlightAttr);
    PrintText(s, "Press <Esc> for Menu;  <F3> for prior key;  <F4> for browsing ");
    ClearKeyField(s);
    ShowKeyText(s, q.searchKey);
    // The key is UTF-8, whatever the files searched hold.
    const TextEncoding fieldEncoding = s.fieldInput.encoding;
    s.fieldInput.encoding = TextEncoding::kUtf8;
    const int code = InputField(s, kKeyLastPos, q.keyDescriptor, q.searchKey, kKeySize);
    s.fieldInput.encoding = fieldEncoding;
    if (code == kScanF4) {
      q.browseMode = BrowseMode::kBrowse;
      return kScanF4;
    }
    if (code == kScanF3) {
      std::memcpy(q.searchKey, q.priorKey, kKeySize);
      ClearKeyField(s);
      ShowKeyText(s, q.searchKey);
      q.keyDescriptor[1] = 'O';
      continue;
    }
    if (code == kKeyEsc) {
      q.searchAbort = kKeyEsc;
      return kKeyEsc;
    }
    const int check = CheckSearchKey(q.searchKey);
    if (check == kKeyTooShort) {
      // Emptied, so that the field shows what it will edit.
      q.searchKey[0] = 0;
      q.keyDescriptor[1] = 'N';
      ClearKeyField(s);
      continue;
    }
    if (check == kKeyWildcard) {
      FillRowTwo(s, s.highlightAttr);
      PrintText(s, "%s", kWildcardRefusal);
      WaitForEnter(s);
      q.keyDescriptor[1] = 'O';
      continue;
    }
    PrepareSearchKey(s);
    return 1;
  }
}

const char kWildcardRefusal[] = "* + ? cannot be used in a search:  ";
const char kNothingFound[] = "No record found  ";

int CheckSearchKey(const char* key) {
  if (std::strlen(key) < kMinKeyLength) return kKeyTooShort;
  if (std::strpbrk(key, "*+?") != nullptr) return kKeyWildcard;
  return kKeyAccepted;
}

void PrepareSearchKey(Session& s) {
  SearchState& q = s.search;
  std::memcpy(q.priorKey, q.searchKey, kKeySize);
  FitSearchKey(s, TextEncoding::kCodePage437);
}

void FitSearchKey(Session& s, TextEncoding encoding) {
  SearchState& q = s.search;
  q.keyEncoding = encoding;
  q.keyUnmatched = false;
  const std::string_view typed(q.priorKey, strnlen(q.priorKey, kKeySize - 1));
  if (encoding == TextEncoding::kUtf8) {
    // Bytes that are no UTF-8 could match part of a character.
    q.keyUnmatched = !IsValidUtf8(typed);
    ParseKeyCharacters(q, typed, encoding, nullptr);
  } else {
    // Composed first, so that e with a combining accent becomes é's byte.
    std::string composed;
    AppendComposed(typed, &composed);
    std::string bytes;
    q.keyUnmatched = !DecodeUtf8ToCp437(composed, Unmapped::kRefuse, &bytes);
    std::snprintf(q.searchKey, kKeySize, "%s", bytes.c_str());
    for (char* p = q.searchKey; *p != 0; ++p) {
      *p = static_cast<char>(FoldAsciiLetter(static_cast<uint8_t>(*p)));
    }
    ParseSearchKey(s);
  }
  if (q.keyUnmatched) {
    std::memset(q.keyTerms, 0, sizeof q.keyTerms);
    std::memset(q.termLast, 0, sizeof q.termLast);
    q.groupLast = 0;
  }
  HashKeyTrigrams(s);
}

void ParseSearchKey(Session& s) {
  SearchState& q = s.search;
  q.keyEncoding = TextEncoding::kCodePage437;
  ParseKeyCharacters(q, std::string_view(q.searchKey, strnlen(q.searchKey, kKeySize)),
                     TextEncoding::kCodePage437, q.searchKey);
}

void HashKeyTrigrams(Session& s) {
  SearchState& q = s.search;
  int k = 0;
  for (int g = 0; g <= q.groupLast; ++g) {
    if (g > 0) q.keyTrigrams[k++] = kGroupMark;
    for (int t = 0; t <= q.termLast[g]; ++t) {
      if (t > 0) q.keyTrigrams[k++] = kTermMark;
      const uint8_t* term = reinterpret_cast<const uint8_t*>(q.keyTerms[g][t]);
      // A code page 437 term is hashed as the map folds its record's bytes
      // (its match folds fewer of them).
      const bool codePage = q.keyEncoding == TextEncoding::kCodePage437;
      auto mapped = [&](int i) { return codePage ? FoldLetter(term[i]) : term[i]; };
      for (int i = 0; term[i] != 0 && term[i + 1] != 0 && term[i + 2] != 0; ++i) {
        if (term[i] == ' ' || term[i + 1] == ' ' || term[i + 2] == ' ') continue;
        q.keyTrigrams[k++] =
            static_cast<uint16_t>((100 * mapped(i) + 10 * mapped(i + 1) + mapped(i + 2)) % 251);
      }
    }
  }
  q.keyTrigrams[k] = kListEnd;
}

uint16_t CandidateMask(const Session& s, const uint8_t* words) {
  return KeyCandidateMask(s.search, words);
}

uint16_t KeyCandidateMask(const SearchState& key, const uint8_t* words) {
  return PlannedCandidateMask(PlanCandidates(key), words);
}

CandidatePlan PlanCandidates(const SearchState& key) {
  CandidatePlan plan;
  int n = 0;
  int groupStart = 0;
  // Closes the group whose words start at groupStart.
  auto endGroup = [&] {
    if (n == groupStart) plan.everyRecord = true;
    plan.groupEnd[plan.groups++] = n;
    groupStart = n;
  };
  for (int i = 0; i < kKeyTrigramsSize && key.keyTrigrams[i] != kListEnd; ++i) {
    const uint16_t h = key.keyTrigrams[i];
    if (h == kGroupMark) {
      // More groups than a parsed key holds: every record is tried.
      if (plan.groups == kKeyGroups - 1) {
        plan.everyRecord = true;
        return plan;
      }
      endGroup();
    } else if (h < kTrigramWords &&
               std::find(plan.words + groupStart, plan.words + n, h) == plan.words + n) {
      // A word ANDed twice gives nothing more.
      plan.words[n++] = h;
    }
  }
  endGroup();
  return plan;
}

uint16_t PlannedCandidateMask(const CandidatePlan& plan, const uint8_t* words) {
  if (plan.everyRecord) return 0xFFFF;
  uint16_t result = 0;
  int i = 0;
  for (int g = 0; g < plan.groups; ++g) {
    uint16_t group = 0xFFFF;
    const int end = plan.groupEnd[g];
    // A group with no record left: on to the next one.
    for (; i < end && group != 0; ++i) group &= MapWord(words, plan.words[i]);
    i = end;
    result = static_cast<uint16_t>(result | group);
  }
  return result;
}

uint16_t SectorCandidates(const CandidatePlan& plan, const uint8_t* words, int32_t k,
                          int32_t count) {
  const uint16_t mask = PlannedCandidateMask(plan, words);
  if (mask == 0) return 0;
  uint16_t candidates = static_cast<uint16_t>(mask >> 8 | mask << 8);
  const int64_t first = static_cast<int64_t>(kRecordsPerSector) * (k - 1);
  if (first < 1) candidates &= static_cast<uint16_t>(~1u);
  const int64_t after = static_cast<int64_t>(count) - first + 1;  // records of 1..count here
  if (after < kRecordsPerSector) {
    candidates &= static_cast<uint16_t>(after <= 0 ? 0 : (1u << after) - 1);
  }
  return candidates;
}

const uint8_t* NextSearchSector(Session& s, int slot, int32_t k) {
  FileSlot& f = s.storage.slots[slot];
  SearchState& q = s.search;
  f.mapSector = k;
  const bool held = q.runSectors > 0 && q.runSlot == slot &&
                    q.runWriteCount == s.storage.writeCount && k >= q.runFirst &&
                    k - q.runFirst < q.runSectors;
  if (!held && !ReadMapRun(s, slot, k)) {
    // Not a sector of the map as counted: read alone, as the file gives it.
    return ReadMapSector(s, slot) ? s.storage.mapSectorBuffer : nullptr;
  }
  if (q.runFailed) {
    // Each sector of a failed run is read alone, so that a failure shows
    // at the sector where it happens.
    return ReadMapSector(s, slot) ? s.storage.mapSectorBuffer : nullptr;
  }
  s.storage.storageError = kStorageOk;
  return q.runBuffer.data() + static_cast<int64_t>(kMapSectorSize) * (k - q.runFirst);
}

bool KeyFitsFile(Session& s, int slot) {
  const TextEncoding encoding = s.storage.slots[slot].encoding;
  if (s.search.keyEncoding != encoding) FitSearchKey(s, encoding);
  return !s.search.keyUnmatched;
}

void SearchFile(Session& s, int slot) {
  const FileSlot& f = s.storage.slots[slot];
  // Every search reads the map afresh.
  s.search.runSectors = 0;
  s.search.progressDue = std::chrono::steady_clock::now() + kProgressStep;
  ShowOnRow(s, 2, s.search.browseMode == BrowseMode::kBrowse ? "Browsing " : "Searching ");
  PrintSlotTag(s, slot);
  s.storage.storageError = kStorageOk;
  const int32_t count = RecordCount(s, slot);
  if (s.storage.storageError != kStorageOk) {
    // A file whose size is not known is not taken for an empty one.
    ReportFileFailure(s, "Error reading source file");
    s.search.searchFailed = true;
    s.search.searchAbort = kKeyEsc;
  } else if (s.search.browseMode == BrowseMode::kBrowse) {
    ScanRecords(s, slot, count);
  } else if (!KeyFitsFile(s, slot)) {
    // No record of this file can hold the key.
  } else if (f.notIndexed == IndexUse::kNotUsed) {
    ScanRecords(s, slot, count);
  } else {
    ScanMapSectors(s, slot, count);
  }
  ClearRow(s, 2);
}

void TryRecord(Session& s, int slot) {
  const FileSlot& f = s.storage.slots[slot];
  SearchState& q = s.search;
  const char* window = s.storage.recordBuffer;
  KeepProgressShown(s, slot);
  if (ReadRecord(s, slot) == 0) {
    // The failure was reported; the rest of this file is not searched.
    q.searchAbort = kKeyEsc;
    q.searchFailed = true;
    return;
  }
  if (f.fileType != FileType::kTextFile) {
    FoldRecordText(s, window, f.encoding);
    if (MatchTerms(s)) ShowHit(s, slot);
    return;
  }
  ForEachBlock(f, f.currentRecord, window, s.storage.recordBytesRead, q.blockFrom, q.blockTo, [&] {
    FoldBlockText(s, window, q.blockFrom, q.blockTo, f.encoding);
    if (!MatchTerms(s)) return true;
    ShowHit(s, slot);
    return q.searchAbort != kKeyEsc;
  });
}

bool RecordHoldsHit(const SearchState& key, const FileSlot& f, int32_t record, const char* window,
                    int bytes, char* folded) {
  if (f.fileType != FileType::kTextFile) {
    FoldRecordInto(folded, window, f.encoding);
    return TextMatchesKey(key, folded) != 0;
  }
  bool hit = false;
  int from = 0;
  int to = 0;
  ForEachBlock(f, record, window, bytes, from, to, [&] {
    FoldBlockInto(folded, window, from, to, f.encoding);
    hit = TextMatchesKey(key, folded) != 0;
    return !hit;
  });
  return hit;
}

int MatchTerms(const Session& s) { return TextMatchesKey(s.search, s.search.matchBuffer); }

int TextMatchesKey(const SearchState& q, const char* text) {
  if (q.browseMode == BrowseMode::kBrowse) return 1;
  for (int g = 0; g <= q.groupLast; ++g) {
    bool all = true;
    for (int t = 0; t <= q.termLast[g] && all; ++t) {
      const char* term = q.keyTerms[g][t];
      all = term[0] != 0 && std::strstr(text, term) != nullptr;
    }
    if (all) return 1;
  }
  return 0;
}

void FoldRecordText(Session& s, const char* source, TextEncoding encoding) {
  FoldRecordInto(s.search.matchBuffer, source, encoding);
}

void FoldBlockText(Session& s, const char* source, int from, int to, TextEncoding encoding) {
  FoldBlockInto(s.search.matchBuffer, source, from, to, encoding);
}

}  // namespace fich
