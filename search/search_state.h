// The state of the window settings and of the search, program-wide.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "console/console_state.h"
#include "storage/storage_state.h"

namespace fich {

// How a slot's records show in their window.
enum class WindowFormat : int16_t {
  kScroll = 'S',
  kPage = 'P',  // each record in a cleared window, printed after a form feed
};

// Which window each slot's records show in, and how.
struct WindowSettings {
  int16_t slotWindow[kSlotTableSize] = {1, 1, 1, 1, 1};  // 1 top, 2 bottom
  WindowFormat slotFormat[kSlotTableSize] = {WindowFormat::kScroll, WindowFormat::kScroll,
                                             WindowFormat::kScroll, WindowFormat::kScroll,
                                             WindowFormat::kScroll};
};

// A key holds 65 characters: as UTF-8 up to 4 bytes each, and the NUL.
constexpr int kKeyCharacters = 65;
constexpr int kKeySize = 4 * kKeyCharacters + 1;
constexpr int kKeyGroups = 4;
constexpr int kGroupTerms = 4;
// A term holds at most 20 characters: in a UTF-8 file up to the folded
// bytes of the whole key.
constexpr int kMostTermCharacters = 20;
// (Folding at most doubles a text's bytes.)
constexpr int kTermSize = 2 * (kKeySize - 1) + 1;
// Every term's trigrams, the marks between terms and groups, and the end
// mark: a code page 437 key's terms give at most 18 trigrams each, a UTF-8
// key's no more than its folded bytes.
constexpr int kKeyTrigramsSize = kTermSize + kKeyGroups * kGroupTerms + 1;
static_assert(kKeyTrigramsSize > kTermSize + kKeyGroups * kGroupTerms);
// A card record's matched bytes (1025) folded, and the NUL.
constexpr int kMatchBufferSize = 2 * 1025 + 1;
// Marks in the trigram list: between terms, between groups, at the end.
constexpr uint16_t kTermMark = 251;
constexpr uint16_t kGroupMark = 252;
constexpr uint16_t kListEnd = 255;

struct Session;

// Why the parsing of a key ended before its end.
enum class KeyStop : char {
  kWhole = 'W',      // it did not: the whole key was read
  kShortTerm = 'S',  // a term of fewer than 3 bytes before & or |
  kTermFull = 'F',   // a term passed 20 characters
  kGroupFull = 'G',  // a fifth term of a group
  kKeyFull = 'K',    // a fifth group
  kControl = 'C',    // a control character
};

// Where a search's hits go instead of the screen and the browse menu (a
// subcommand's output): called at each hit with the slot, the record in
// its currentRecord and its text in the record buffer (a text file's
// block in blockFrom..blockTo); returns 0 to go on, or 27 to end the
// search of the file.
using HitSink = std::function<int(Session&, int slot)>;

// The editor, as the browse menu's Edit reaches it: edits the current
// record of `slot` (as EditCurrentRecord) and returns its result. Set once
// at start-up, since the editor sits above the search; unset, the browse
// menu's Edit edits nothing.
using RecordEditHook = int (*)(Session& s, int slot);

// Who started the search under way: its browse menu refuses Edit when the
// record editor did.
enum class SearchOrigin : char {
  kMainMenu = 'M',
  kEditor = 'E',
};

// Whether a search matches its key or takes every record.
enum class BrowseMode : char {
  kSearch = 'N',  // a record is a hit when it matches the key
  kBrowse = 'Y',  // every record is a hit (F4 at the key)
};

struct SearchState {
  char searchKey[kKeySize] = {};
  char priorKey[kKeySize] = {};
  char keyTerms[kKeyGroups][kGroupTerms][kTermSize] = {};
  int groupLast = 0;
  int termLast[kKeyGroups] = {};
  uint16_t keyTrigrams[kKeyTrigramsSize] = {kListEnd};
  KeyStop keyStop = KeyStop::kWhole;
  // The files keyTerms and keyTrigrams were made for; the key as typed
  // (UTF-8) is priorKey.
  TextEncoding keyEncoding = TextEncoding::kCodePage437;
  // The key holds a character the files' code page lacks: nothing there
  // matches it.
  bool keyUnmatched = false;
  BrowseMode browseMode = BrowseMode::kSearch;
  SearchOrigin searchOrigin = SearchOrigin::kMainMenu;
  int searchAbort = 0;
  // The hits the files of the key searched last gave, and whether a read
  // failure (reported) cut one of them short.
  int64_t hitsFound = 0;
  bool searchFailed = false;
  int blockFrom = 0;
  int blockTo = 0;
  char matchBuffer[kMatchBufferSize] = {};
  // The key field's descriptor; its second letter switches between 'N'
  // (start empty) and 'O' (keep the text).
  char keyDescriptor[34] = "CNMBT     MYYYYYY                ";
  // The map sectors the search read in one run: sectors runFirst to
  // runFirst + runSectors - 1 of slot runSlot, read while writeCount was
  // runWriteCount. runSectors 0: none held. runFailed: the run's read
  // failed or came back short, and its sectors are read one at a time.
  std::vector<uint8_t> runBuffer;
  int runSlot = 0;
  int32_t runFirst = 0;
  int32_t runSectors = 0;
  uint64_t runWriteCount = 0;
  bool runFailed = false;
  // When the search next shows the record it is at and lets the display
  // refresh.
  std::chrono::steady_clock::time_point progressDue;
  // Unset, every hit is shown and browsed.
  HitSink hitSink;
};

// The map sectors a run reads at most: 128 KiB.
constexpr int32_t kRunSectors = 256;

}  // namespace fich
