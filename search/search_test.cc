#include "search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "search/read_ahead.h"
#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "storage/text_index.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::DumpRow;
using testing::FileOp;
using testing::OpenNewCardFile;
using testing::Padded;
using testing::StoreCardRecord;
using testing::TestSession;

const std::string kF3("\0\x3d", 2);
const std::string kF4("\0\x3e", 2);

// The trigram hash of three key characters.
uint16_t H(const char* t) { return static_cast<uint16_t>((100 * t[0] + 10 * t[1] + t[2]) % 251); }

// A hit as the user saw it when the browse menu asked: the record number on
// row 2 and the non-blank rows of window 1.
struct Hit {
  int record;
  std::string window;
  bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Hit& h) {
  return out << "{" << h.record << ", \"" << h.window << "\"}";
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// File services that fail, lastingly, every read of `name` that takes in
// any byte of map sector `sector` (none: -1), through Read or ReadAt, and
// keep the places of the reads of `watched`; everything else goes to
// `files`.
class SectorFault : public FileServices {
 public:
  SectorFault(testing::MemoryFileServices& files, std::string name, int64_t sector,
              std::string watched = "", bool readsAt = true)
      : files_(files),
        name_(std::move(name)),
        sector_(sector),
        watched_(std::move(watched)),
        readsAt_(readsAt) {}

  // The offset and length of every read of `watched`, in no given order.
  std::vector<std::pair<int64_t, int64_t>> WatchedReads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }

  FileHandle Open(const char* name) override { return files_.Open(name); }
  FileHandle OpenForReading(const char* name) override { return files_.OpenForReading(name); }
  FileHandle Create(const char* name) override { return files_.Create(name); }
  bool Remove(const char* name) override { return files_.Remove(name); }
  int64_t Seek(FileHandle h, int64_t offset, SeekOrigin origin) override {
    const int64_t at = files_.Seek(h, offset, origin);
    if (at >= 0) position_[h] = at;
    failed_ = false;
    return at;
  }
  int64_t Read(FileHandle h, void* buffer, int64_t count) override {
    const int64_t from = position_[h];
    failed_ = Faulted(h, from, count);
    if (failed_) return -1;
    const int64_t got = files_.Read(h, buffer, count);
    if (got > 0) position_[h] = from + got;
    return got;
  }
  // Without `readsAt`, the services offer no ReadAt.
  int64_t ReadAt(FileHandle h, int64_t offset, void* buffer, int64_t count) override {
    if (!readsAt_) return FileServices::ReadAt(h, offset, buffer, count);
    if (Faulted(h, offset, count)) return -1;
    return files_.ReadAt(h, offset, buffer, count);
  }
  int64_t Write(FileHandle h, const void* buffer, int64_t count) override {
    return files_.Write(h, buffer, count);
  }
  bool Truncate(FileHandle h, int64_t size) override { return files_.Truncate(h, size); }
  int64_t ModifiedTime(FileHandle h) override { return files_.ModifiedTime(h); }
  void Close(FileHandle h) override { files_.Close(h); }
  bool Flush(FileHandle h) override { return files_.Flush(h); }
  bool FlushFolderOf(const char* name) override { return files_.FlushFolderOf(name); }
  bool FindFirst(const char* pattern, char* name, int size) override {
    return files_.FindFirst(pattern, name, size);
  }
  bool FindNext(char* name, int size) override { return files_.FindNext(name, size); }
  FileError LastError() const override { return failed_ ? FileError::kIo : files_.LastError(); }

 private:
  // Whether a read of `count` bytes at `from` of `h` fails; keeps it when
  // `h` is on the watched file. For any thread.
  bool Faulted(FileHandle h, int64_t from, int64_t count) {
    const std::string name = files_.HandleName(h);
    if (name == watched_) {
      std::lock_guard<std::mutex> lock(mutex_);
      reads_.emplace_back(from, count);
    }
    return name == name_ && from < (sector_ + 1) * kMapSectorSize &&
           from + count > sector_ * kMapSectorSize;
  }

  testing::MemoryFileServices& files_;
  std::string name_;
  int64_t sector_;
  std::string watched_;
  bool readsAt_;
  std::map<FileHandle, int64_t> position_;
  bool failed_ = false;
  std::mutex mutex_;
  std::vector<std::pair<int64_t, int64_t>> reads_;
};

class SearchTest : public ::testing::Test {
 protected:
  SearchTest() {
    InitialiseState(s);
    ResetWindows(s);
    t.keys.RecordScreens(true);
    // Each hit starts in an empty window, so the window shows that hit.
    for (WindowFormat& format : s.windowSettings.slotFormat) format = WindowFormat::kPage;
  }

  FileSlot& Slot(int k) { return s.storage.slots[k]; }

  // Slot 0 holds the ASCII text file NOTES.TXT, indexed or declined.
  void TextFile(const std::string& bytes, int blockEnd, bool indexed) {
    t.files.PutFile("NOTES.TXT", bytes);
    FileSlot& f = Slot(0);
    std::strcpy(f.fileName, "NOTES.TXT");
    f.fileType = FileType::kTextFile;
    f.textKind = 1;
    f.blockEnd = static_cast<int16_t>(blockEnd);
    f.recordLength = 256;
    f.recordBase = 0;
    f.status = SlotStatus::kOpen;
    f.notIndexed = IndexUse::kUsed;
    f.sourceHandle = t.files.Open("NOTES.TXT");
    if (indexed) {
      uint8_t image[kHeaderImageSize];
      ASSERT_EQ(IndexSourceFile(s, 0, image), 1);
      ASSERT_EQ(OpenIndexFile(s, IndexOpen::kOpen, 0), 1);
    } else {
      f.notIndexed = IndexUse::kNotUsed;
    }
  }

  // Takes `key` (in lower case) as if it had been accepted at the prompt.
  void UseKey(const char* key) {
    std::strcpy(s.search.searchKey, key);
    ParseSearchKey(s);
    HashKeyTrigrams(s);
  }

  // Searches slot k, continuing the search at every hit.
  void Search(int k, int expectedHits) {
    t.keys.Add(std::string(expectedHits, 'S'));
    s.search.searchAbort = 0;
    SearchFile(s, k);
    EXPECT_EQ(t.keys.remaining(), 0u);
  }

  // The hits shown so far, from the screens at the browse menu's key reads.
  std::vector<Hit> Hits() const {
    std::vector<Hit> hits;
    for (const std::string& screen : t.keys.screens()) {
      if (DumpRow(screen, 22).rfind("Search  Edit  Forward", 0) != 0) continue;
      Hit h{-1, ""};
      std::sscanf(DumpRow(screen, 2).substr(30).c_str(), "Record # %d", &h.record);
      for (int row = 4; row <= 20; ++row) {
        // Skip the frame's first character (three bytes in UTF-8).
        std::string text = Trimmed(DumpRow(screen, row).substr(3, 78));
        if (text.empty()) continue;
        if (!h.window.empty()) h.window += "|";
        h.window += text;
      }
      hits.push_back(h);
    }
    return hits;
  }

  TestSession t;
  Session& s = t.session;
};

TEST_F(SearchTest, KeysParseIntoGroupsAndTrigrams) {
  using Groups = std::vector<std::vector<std::string>>;
  const struct {
    const char* key;
    Groups groups;
    std::vector<uint16_t> trigrams;
  } cases[] = {
      {"smith&london|jones",
       {{"smith", "london"}, {"jones"}},
       {H("smi"), H("mit"), H("ith"), 251, H("lon"), H("ond"), H("ndo"), H("don"), 252, H("jon"),
        H("one"), H("nes"), 255}},
      // A separator after fewer than three characters stops parsing.
      {"ab&cdef", {{"ab"}}, {255}},
      {"abc&", {{"abc", ""}}, {H("abc"), 251, 255}},
      {"abc&&def", {{"abc", ""}}, {H("abc"), 251, 255}},
      {"abc&def&ghi&jkl&mno",
       {{"abc", "def", "ghi", "jkl"}},
       {H("abc"), 251, H("def"), 251, H("ghi"), 251, H("jkl"), 255}},
      {"abc|def|ghi|jkl|mno",
       {{"abc"}, {"def"}, {"ghi"}, {"jkl"}},
       {H("abc"), 252, H("def"), 252, H("ghi"), 252, H("jkl"), 255}},
      {"abcdefghijklmnopqrstuvwxy|zzz",
       {{"abcdefghijklmnopqrst"}},
       {H("abc"), H("bcd"), H("cde"), H("def"), H("efg"), H("fgh"), H("ghi"), H("hij"), H("ijk"),
        H("jkl"), H("klm"), H("lmn"), H("mno"), H("nop"), H("opq"), H("pqr"), H("qrs"), H("rst"),
        255}},
      // Spaces belong to terms; no trigram spans one.
      {"abc & def", {{"abc ", " def"}}, {H("abc"), 251, H("def"), 255}},
      {"ab cd", {{"ab cd"}}, {255}},
      {"x1y|z2w", {{"x1y"}, {"z2w"}}, {H("x1y"), 252, H("z2w"), 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    UseKey(c.key);
    Groups groups;
    for (int g = 0; g <= s.search.groupLast; ++g) {
      groups.emplace_back();
      for (int k = 0; k <= s.search.termLast[g]; ++k) {
        groups.back().push_back(s.search.keyTerms[g][k]);
      }
    }
    EXPECT_EQ(groups, c.groups);
    std::vector<uint16_t> trigrams;
    for (int i = 0; i == 0 || trigrams.back() != kListEnd; ++i) {
      trigrams.push_back(s.search.keyTrigrams[i]);
    }
    EXPECT_EQ(trigrams, c.trigrams);
  }
  EXPECT_EQ(H("the"), 191);  // the map's own example
}

TEST_F(SearchTest, AcceptedSeparatorsAreMarkedInTheKey) {
  UseKey("abc&def|ghi&jk&x");
  EXPECT_EQ(std::string(s.search.searchKey),
            "abc\xfb"
            "def\xfc"
            "ghi\xfbjk&x");
}

TEST_F(SearchTest, CandidateMaskOnCraftedSectors) {
  uint8_t sector[kMapSectorSize] = {};
  auto set = [&](const char* trigram, uint16_t word) {
    sector[2 * H(trigram)] = static_cast<uint8_t>(word);
    sector[2 * H(trigram) + 1] = static_cast<uint8_t>(word >> 8);
  };
  set("abc", 0x0F0F);
  set("bcd", 0x0F00);
  set("def", 0x00FF);
  const struct {
    const char* key;
    uint16_t mask;
  } cases[] = {
      {"abc", 0x0F0F},
      {"abcd", 0x0F00},      // AND within a term
      {"abc&def", 0x000F},   // AND within a group
      {"abcd|def", 0x0FFF},  // OR over groups
      {"xyz", 0x0000},
      {"xyz|def", 0x00FF},
      {"ab cd", 0xFFFF},  // no trigrams: all 16 records
      {"xyz|ab cd", 0xFFFF},
      {"abc&abc", 0x0F0F},
      {"abc&abc|bcd", 0x0F0F},      // a word taken once
      {"xyz|bcd|xyz|def", 0x0FFF},  // the most groups
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    UseKey(c.key);
    EXPECT_EQ(CandidateMask(s, sector), c.mask);
  }
}

TEST_F(SearchTest, Matching) {
  const std::string far = std::string(1022, '.') + "xyz";
  const struct {
    const char* key;
    std::string text;
    bool hit;
  } cases[] = {
      {"london", "Greetings from LonDon", true},
      {"x1y|z2w", "only z2w here", true},
      {"x1y|z2w", "neither", false},
      {"x1y&z2w", "z2w then x1y", true},
      {"x1y&z2w", "x1y alone", false},
      {"abc&", "abc", false},  // an empty term never occurs
      {"ab&cdef", "xab", true},
      {"a\\b", "path a\\b", true},
      {"ab ", "ab", false},
      {"ab ", "grab it", true},
      // Only the first 1025 characters take part.
      {"xyz", far, true},
      {"xyz", "." + far, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + std::string(" in ") + c.text.substr(0, 30));
    UseKey(c.key);
    FoldRecordText(s, c.text.c_str());
    EXPECT_EQ(MatchTerms(s) != 0, c.hit);
  }
  s.search.browseMode = BrowseMode::kBrowse;
  FoldRecordText(s, "");
  EXPECT_NE(MatchTerms(s), 0);
}

TEST_F(SearchTest, Folding) {
  // A code page 437 record folds its ASCII letters only: a key may hold
  // bytes from 128 on, which match as they are.
  FoldRecordText(s, "AbZ\xc1\xda\xdb@[");
  EXPECT_EQ(std::string(s.search.matchBuffer), "abz\xc1\xda\xdb@[");
  const char block[] = {'x', 'A', 0, '\xc2', 'q', 'z'};
  FoldBlockText(s, block, 1, 4);
  EXPECT_EQ(std::string(s.search.matchBuffer), "a bq");
}

TEST_F(SearchTest, AnIndexedSearchShowsTheRecordsHoldingEveryTermOfAGroup) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic"));
  for (int n = 1; n <= 20; ++n) StoreCardRecord(s, 0, n, "filler " + std::to_string(n));
  StoreCardRecord(s, 0, 3, "The London office of Mr SMITH");
  StoreCardRecord(s, 0, 5, "smith alone");
  StoreCardRecord(s, 0, 8, "london alone");
  StoreCardRecord(s, 0, 17, "Smith in London");
  const std::string records = t.files.FileContents("CARDS.fic");
  const std::string map = t.files.FileContents("CARDS.map");
  UseKey("smith&london");
  Search(0, 2);
  EXPECT_EQ((std::vector<Hit>{{3, "Record # 3|The London office of Mr SMITH"},
                              {17, "Record # 17|Smith in London"}}),
            Hits());
  EXPECT_EQ(Slot(0).mapSectorCount, 2);
  EXPECT_EQ(Trimmed(t.Row(2)), "");
  // A search changes no byte.
  EXPECT_EQ(t.files.FileContents("CARDS.fic"), records);
  EXPECT_EQ(t.files.FileContents("CARDS.map"), map);
}

TEST_F(SearchTest, NoScanTriesRecordZeroOrOnePastTheEnd) {
  ASSERT_NO_FATAL_FAILURE(
      OpenNewCardFile(s, 0, "CARDS.fic", 100, {"ab cd one", "nothing", "AB CD three"}));
  // A stale second sector, beyond the last record.
  t.files.PutFile("CARDS.map", t.files.FileContents("CARDS.map") + std::string(512, '\xff'));
  SectorFault watch(t.files, "", -1, "CARDS.fic");
  s.dev.files = &watch;
  UseKey("ab cd");  // no trigrams: every record of a sector is a candidate
  Search(0, 2);
  EXPECT_EQ((std::vector<Hit>{{1, "Record # 1|ab cd one"}, {3, "Record # 3|AB CD three"}}), Hits());

  // Browsing and the scan of a file without index start at record 1 too.
  s.search.browseMode = BrowseMode::kBrowse;
  Search(0, 3);
  Slot(0).notIndexed = IndexUse::kNotUsed;
  s.search.browseMode = BrowseMode::kSearch;
  Search(0, 2);
  std::vector<int> records;
  for (const Hit& h : Hits()) records.push_back(h.record);
  EXPECT_EQ(records, (std::vector<int>{1, 3, 1, 2, 3, 1, 3}));
  // Every record read lies within records 1 to 3.
  for (const auto& [offset, bytes] : watch.WatchedReads()) {
    EXPECT_GE(offset, RecordPosition(Slot(0), 1));
    EXPECT_LE(offset + bytes, RecordPosition(Slot(0), 4));
  }

  // A file without records reads no map sector, even where one is stored.
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 1, "EMPTY.fic"));
  t.files.PutFile("EMPTY.map", t.files.FileContents("EMPTY.map") + std::string(512, '\xff'));
  SectorFault emptyMap(t.files, "", -1, "EMPTY.map");
  s.dev.files = &emptyMap;
  Search(1, 0);
  s.dev.files = &t.files;
  EXPECT_TRUE(emptyMap.WatchedReads().empty());
}

TEST_F(SearchTest, AFailedReadStopsTheFile) {
  const struct {
    const char* what;
    int passes;  // reads that succeed first
    int times;   // reads that fail then
    const char* message;
  } cases[] = {
      // The map's sectors are read again one at a time after a failed read
      // of them together: a fault that lasts reports at the first sector.
      {"first sector", 0, testing::MemoryFileServices::kEveryCall, "Error reading index file: "},
      {"record 3", 1, 1, "Error reading record: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    t.files.ClearFaults();
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic"));
    StoreCardRecord(s, 0, 3, "key three");
    StoreCardRecord(s, 0, 17, "key seventeen");
    UseKey("key");
    t.files.FailAfter(FileOp::kRead, c.passes, FileError::kIo, c.times);
    const size_t screens = t.keys.screens().size();
    t.keys.Add("\r");  // the message's Enter wait
    s.search.searchAbort = 0;
    SearchFile(s, 0);
    EXPECT_EQ(t.keys.remaining(), 0u);
    EXPECT_EQ(DumpRow(t.keys.screens()[screens], 2).rfind(c.message, 0), 0u);
    // The message's wait is the last key read: record 17 is never shown.
    EXPECT_EQ(t.keys.screens().size(), screens + 1);
  }
}

TEST_F(SearchTest, AHitSinkTakesTheHitsInsteadOfTheBrowseMenu) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic"));
  for (int n = 1; n <= 40; ++n) StoreCardRecord(s, 0, n, "filler " + std::to_string(n));
  for (int n : {2, 19, 33}) StoreCardRecord(s, 0, n, "zebra " + std::to_string(n));
  UseKey("zebra");
  for (const int stopAfter : {0, 2}) {
    SCOPED_TRACE(stopAfter);
    std::vector<std::string> seen;
    s.search.hitSink = [&](Session& session, int slot) {
      seen.push_back(std::to_string(session.storage.slots[slot].currentRecord) + " " +
                     session.storage.recordBuffer);
      return static_cast<int>(seen.size()) == stopAfter ? 27 : 0;
    };
    s.search.searchAbort = 0;
    SearchFile(s, 0);
    const std::vector<std::string> all = {"2 zebra 2", "19 zebra 19", "33 zebra 33"};
    EXPECT_EQ(seen, std::vector<std::string>(all.begin(), all.begin() + (stopAfter ? 2 : 3)));
  }
  // No key was asked for: the browse menu never ran.
  EXPECT_EQ(t.keys.screens().size(), 0u);
}

TEST(SearchKeyCheckTest, ShortKeysAndWildcardsAreRefused) {
  const struct {
    const char* key;
    int check;
  } cases[] = {
      {"ab", kKeyTooShort},  {"", kKeyTooShort},     {"abc", kKeyAccepted},   {"a&b", kKeyAccepted},
      {"ab*", kKeyWildcard}, {"x+yz", kKeyWildcard}, {"what?", kKeyWildcard},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckSearchKey(c.key), c.check) << c.key;
}

TEST_F(SearchTest, TextFileBlocksBetweenEndOfBlockCharacters) {
  // Paragraphs end with CR; the last one, past the first 256-byte block,
  // has no end and is the file's partial second block.
  std::string text = "key zero\rnothing here\ra key two\r";
  text += std::string(280 - text.size(), 'z') + "\r";
  text += "last key";
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "not indexed");
    TextFile(text, '\r', indexed);
    ASSERT_EQ(RecordCount(s, 0), 2);
    const size_t before = Hits().size();
    UseKey("key");
    Search(0, 3);
    std::vector<Hit> hits = Hits();
    hits.erase(hits.begin(), hits.begin() + static_cast<long>(before));
    // No record-number line for a text file.
    EXPECT_EQ((std::vector<Hit>{{1, "key zero"}, {1, "a key two"}, {2, "last key"}}), hits);
  }
}

TEST_F(SearchTest, APrintableEndOfBlockCharacterIsFoundThroughTheIndex) {
  // Record 1's second block runs past byte 256 and ends with its '~'.
  std::string text = std::string(300, 'z') + " the end~ after";
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "not indexed");
    TextFile(text, '~', indexed);
    const size_t before = Hits().size();
    UseKey("end~");
    Search(0, 1);
    std::vector<Hit> hits = Hits();
    ASSERT_EQ(hits.size(), before + 1);
    EXPECT_EQ(hits.back().record, 1);
    EXPECT_EQ(hits.back().window.substr(hits.back().window.size() - 9), " the end~");
  }
}

TEST_F(SearchTest, NothingPastTheEndOfATextFileIsFound) {
  // A key ending in blanks would match the zeros after the file's last
  // byte, were they taken for text.
  TextFile("the end", '\r', false);
  UseKey("end  ");
  Search(0, 0);
  EXPECT_TRUE(Hits().empty());
  UseKey("the end");
  Search(0, 1);
  EXPECT_EQ(Hits().size(), 1u);
}

TEST_F(SearchTest, BrowsingShowsEveryRecordEmptyOnesToo) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100, {"one", "", "three"}));
  // The key field's text is not looked at.
  t.keys.Add("zzz" + kF4 + "SSS\x1b");
  SearchCommand(s, 0, SearchScope::kChosenFiles);
  EXPECT_EQ(t.keys.remaining(), 0u);
  EXPECT_EQ((std::vector<Hit>{{1, "Record # 1|one"}, {2, "Record # 2"}, {3, "Record # 3|three"}}),
            Hits());
  EXPECT_EQ(s.search.priorKey[0], 0);
}

TEST_F(SearchTest, KeyEntryRefusesShortKeysAndRecallsThePriorKey) {
  // "ab" is refused and vanishes; "ab " is a key of three characters.
  t.keys.Add("ab\rSmith\r");
  ASSERT_EQ(EnterSearchKey(s), 1);
  const auto& screens = t.keys.screens();
  EXPECT_EQ(Trimmed(DumpRow(screens[3], 1).substr(12)), "");
  EXPECT_EQ(DumpRow(screens[3], 2),
            Padded("Press <Esc> for Menu;  <F3> for prior key;  <F4> for browsing "));
  EXPECT_EQ(std::string(s.search.priorKey), "Smith");
  EXPECT_EQ(std::string(s.search.keyTerms[0][0]), "smith");

  // F3 brings "Smith" back as typed, for editing.
  t.keys.Add(kF3 + "\r");
  ASSERT_EQ(EnterSearchKey(s), 1);
  EXPECT_EQ(DumpRow(screens.back(), 1).substr(12, 6), "Smith ");
  EXPECT_EQ(std::string(s.search.searchKey), "smith");

  t.keys.Add("ab \r");
  ASSERT_EQ(EnterSearchKey(s), 1);
  EXPECT_EQ(std::string(s.search.keyTerms[0][0]), "ab ");

  // F4 browses; neither it nor Esc changes the prior key.
  t.keys.Add("xyz" + kF4);
  EXPECT_EQ(EnterSearchKey(s), 62);
  EXPECT_EQ(s.search.browseMode, BrowseMode::kBrowse);
  t.keys.Add("\x1b");
  EXPECT_EQ(EnterSearchKey(s), 27);
  EXPECT_EQ(s.search.searchAbort, 27);
  EXPECT_EQ(std::string(s.search.priorKey), "ab ");
}

TEST_F(SearchTest, KeysWithWildcardsAreRefusedAndKept) {
  for (const char* key : {"*ab", "+ab", "?ab"}) {
    SCOPED_TRACE(key);
    // The message's wait, then the kept key is edited: Home, x over the
    // first character.
    t.keys.Add(std::string(key) + "\r" + "\r" + std::string("\0\x47", 2) + "x\r");
    const size_t wait = t.keys.screens().size() + 4;
    ASSERT_EQ(EnterSearchKey(s), 1);
    EXPECT_EQ(DumpRow(t.keys.screens()[wait], 2),
              Padded("* + ? cannot be used in a search:  Press <enter> to continue "));
    EXPECT_EQ(DumpRow(t.keys.screens()[wait + 1], 1).substr(12, 4), std::string(key) + " ");
    EXPECT_EQ(std::string(s.search.priorKey), "xab");
  }
}

TEST_F(SearchTest, AnAllSearchShowsTheNoticeAfterEachFileButTheLast) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "P.fic", 100, {"xyz in P"}));
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 2, "T.fic", 100, {"xyz in T"}));
  RefreshFileFields(s);
  // All, the key, a hit in P, the notice, a hit in T, Esc at the prompt.
  t.keys.Add("Axyz\rS\rS\x1b");
  SearchCommand(s, 0, SearchScope::kChosenFiles);
  EXPECT_EQ(t.keys.remaining(), 0u);
  std::vector<std::string> notices;
  for (const std::string& screen : t.keys.screens()) {
    std::string row = DumpRow(screen, 22);
    if (row.rfind("End of Search", 0) == 0) notices.push_back(Trimmed(row));
  }
  EXPECT_EQ(notices,
            std::vector<std::string>{"End of Search of file P[P.fic] Press <ENTER> to continue"});
  EXPECT_EQ(Hits().size(), 2u);
  // The window is framed double while it is searched, single afterwards.
  for (const std::string& screen : t.keys.screens()) {
    if (DumpRow(screen, 22).rfind("Search  Edit", 0) == 0) {
      EXPECT_EQ(DumpRow(screen, 3).rfind("\u2554", 0), 0u);
    }
  }
  EXPECT_EQ(static_cast<uint8_t>(t.Row(3)[0]), 0xDA);
}

TEST(SearchNoticeTest, AKeyThatFindsNothingIsToldWithoutAWait) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> files;  // of slots 0 and 2; none: not open
    std::string keys;                             // Esc at the key prompt last
    bool failingReads;
    const char* told;  // row 22 as the last key is read
    bool failingSeeks = false;
  };
  const Case cases[] = {
      {"nothing found", {{"xyz in P"}}, "qqq\r\x1b", false, "No record found"},
      {"a hit", {{"xyz in P"}}, "xyz\rS\x1b", false, ""},
      // The notice stays while the next key is typed, till it is given.
      {"told till the next key", {{"xyz in P"}}, "qqq\rxy\x1b", false, "No record found"},
      {"taken away by a key with a hit", {{"xyz in P"}}, "qqq\rxyz\rS\x1b", false, ""},
      {"nothing in either file of All",
       {{"xyz in P"}, {"abc in T"}},
       "Aqqq\r\r\x1b",
       false,
       "No record found"},
      {"a hit in the second file of All", {{"xyz in P"}, {"abc in T"}}, "Aabc\r\rS\x1b", false, ""},
      {"browsing a file without records", {{}}, kF4 + "\x1b", false, "No record found"},
      // The failure was told; nothing found would mislead.
      {"a failed read", {{"xyz in P"}}, "xyz\r\r\x1b", true, ""},
      {"a size that cannot be learnt", {{"xyz in P"}}, "xyz\r\r\x1b", false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession t;
    Session& s = t.session;
    InitialiseState(s);
    ResetWindows(s);
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "P.fic", 100, c.files[0]));
    if (c.files.size() > 1) {
      ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 2, "T.fic", 100, c.files[1]));
    }
    RefreshFileFields(s);
    if (c.failingReads) {
      t.files.FailAfter(FileOp::kRead, 0, FileError::kIo, testing::MemoryFileServices::kEveryCall);
    }
    if (c.failingSeeks) {
      t.files.FailAfter(FileOp::kSeek, 0, FileError::kIo, testing::MemoryFileServices::kEveryCall);
    }
    t.keys.RecordScreens(true);
    t.RunReadingEveryKey(c.keys,
                         [](Session& x) { SearchCommand(x, 0, SearchScope::kChosenFiles); });
    ASSERT_FALSE(t.keys.screens().empty());
    EXPECT_EQ(Trimmed(DumpRow(t.keys.screens().back(), 22)), c.told);
    // Leaving the search takes it away.
    EXPECT_EQ(Trimmed(t.Row(22)), "");
  }
}

// The card file BIG.fic of `count` 32-byte records "filler n", but "key n"
// for each n of `keys`, open in slot 0.
void OpenBigCardFile(Session& s, int count, const std::vector<int>& keys) {
  std::vector<std::string> records;
  for (int n = 1; n <= count; ++n) {
    const bool key = std::find(keys.begin(), keys.end(), n) != keys.end();
    records.push_back((key ? "key " : "filler ") + std::to_string(n));
  }
  OpenNewCardFile(s, 0, "BIG.fic", 32, records);
}

TEST_F(SearchTest, AMapOfSeveralRunsGivesEveryHitInOrder) {
  // 282 map sectors: the first run holds sectors 1-256 (records up to
  // 4095), the second the rest.
  const std::vector<int> keys = {3, 17, 4079, 4095, 4096, 4111, 4200, 4500};
  ASSERT_NO_FATAL_FAILURE(OpenBigCardFile(s, 4500, keys));
  const std::string map = t.files.FileContents("BIG.map");
  ASSERT_EQ(map.size(), 512u * 283);
  UseKey("key");
  Search(0, static_cast<int>(keys.size()));
  std::vector<Hit> expected;
  for (int n : keys) {
    expected.push_back({n, "Record # " + std::to_string(n) + "|key " + std::to_string(n)});
  }
  EXPECT_EQ(Hits(), expected);
  EXPECT_EQ(t.files.FileContents("BIG.map"), map);

  // Searched again, the same hits.
  Search(0, static_cast<int>(keys.size()));
  const std::vector<Hit> hits = Hits();
  EXPECT_EQ(std::vector<Hit>(hits.begin() + static_cast<long>(keys.size()), hits.end()), expected);
}

TEST_F(SearchTest, ARecordWrittenFromTheBrowseIsSeenByTheSearch) {
  // All 40 records' map sectors are read together at the first hit.
  ASSERT_NO_FATAL_FAILURE(OpenBigCardFile(s, 40, {3}));
  UseKey("key");
  // At record 3: go to record 20, type "key" over its start and store it;
  // then go on and stop at record 20.
  t.keys.Add(
      "G20\rEkey\x1b"
      "ES"
      "S");
  s.search.searchAbort = 0;
  SearchFile(s, 0);
  EXPECT_EQ(t.keys.remaining(), 0u);
  const std::vector<Hit> hits = Hits();
  ASSERT_GE(hits.size(), 2u);
  EXPECT_EQ(hits.front(), (Hit{3, "Record # 3|key 3"}));
  EXPECT_EQ(hits.back(), (Hit{20, "Record # 20|keyler 20"}));
}

TEST_F(SearchTest, ALastingFaultInARunReportsAtItsSector) {
  // Sector 20 holds records 304-319; the map's 38 sectors are one run.
  ASSERT_NO_FATAL_FAILURE(OpenBigCardFile(s, 600, {3, 303, 310, 500}));
  SectorFault faulty(t.files, "BIG.map", 20);
  s.dev.files = &faulty;
  UseKey("key");
  t.keys.Add("SS\r");
  s.search.searchAbort = 0;
  SearchFile(s, 0);
  s.dev.files = &t.files;
  EXPECT_EQ(t.keys.remaining(), 0u);
  EXPECT_EQ((std::vector<Hit>{{3, "Record # 3|key 3"}, {303, "Record # 303|key 303"}}), Hits());
  EXPECT_EQ(DumpRow(t.keys.screens().back(), 2).rfind("Error reading index file: ", 0), 0u);
  EXPECT_EQ(Slot(0).mapSector, 20);
  EXPECT_EQ(s.storage.storageError, kSourceUnusable);
}

// Records enough for a map that is read ahead, in kReadAheadRuns runs:
// more than the ring of its worker holds, so that the worker waits for
// room.
constexpr int kReadAheadRuns = 25;
constexpr int kReadAheadRecords = (kReadAheadRuns - 1) * kRunSectors * kRecordsPerSector + 300;
static_assert(kReadAheadRecords / kRecordsPerSector >= kReadAheadSectors);
static_assert(kReadAheadRuns >
              kRunsAheadPerSifter * ((kReadAheadRuns + kRunsPerWorker - 1) / kRunsPerWorker + 1));

// Whether the map is read ahead by workers or, by services without ReadAt,
// a run at a time by the search alone: the two must not differ.
const struct {
  const char* name;
  bool readsAt;
} kReadPaths[] = {{"read ahead", true}, {"read alone", false}};

TEST_F(SearchTest, AMapReadAheadGivesEveryHitInOrder) {
  // Hits at the ends of sectors, of the workers' pieces, of runs, of the
  // file.
  const std::vector<int> keys = {1,     2,     1023,  1024,  4095,  4096,  4097,
                                 12000, 16383, 16384, 24576, 28671, 28672, kReadAheadRecords};
  ASSERT_NO_FATAL_FAILURE(OpenBigCardFile(s, kReadAheadRecords, keys));
  std::vector<Hit> expected;
  for (int n : keys) {
    expected.push_back({n, "Record # " + std::to_string(n) + "|key " + std::to_string(n)});
  }
  const std::string records = t.files.FileContents("BIG.fic");
  const std::string map = t.files.FileContents("BIG.map");
  for (const auto& path : kReadPaths) {
    SCOPED_TRACE(path.name);
    SectorFault files(t.files, "", -1, "", path.readsAt);
    s.dev.files = &files;
    const size_t before = Hits().size();
    UseKey("key");
    Search(0, static_cast<int>(keys.size()));
    std::vector<Hit> hits = Hits();
    hits.erase(hits.begin(), hits.begin() + static_cast<long>(before));
    ASSERT_EQ(hits, expected);
    EXPECT_EQ(Slot(0).currentRecord, kReadAheadRecords);

    // Esc at the third hit ends the search there.
    t.keys.Add("SS\x1b");
    s.search.searchAbort = 0;
    SearchFile(s, 0);
    EXPECT_EQ(t.keys.remaining(), 0u);
    EXPECT_EQ(Hits().back(), expected[2]);
    EXPECT_EQ(Trimmed(t.Row(2)), "");
    s.dev.files = &t.files;
  }
  EXPECT_EQ(t.files.FileContents("BIG.fic"), records);
  EXPECT_EQ(t.files.FileContents("BIG.map"), map);
}

TEST_F(SearchTest, ATextFileReadAheadFindsTheBlocksAScanFinds) {
  // Paragraphs of 100 bytes; "key" in a few, one of them across the end of
  // record 7 (bytes 1536-1791).
  std::string text;
  const int paragraphs = (kReadAheadSectors * kRecordsPerSector + 300) * 256 / 100;
  for (int n = 0; n < paragraphs; ++n) {
    std::string line = "paragraph " + std::to_string(n) + " ";
    line += n % 4000 == 7 || n == 2 || n == paragraphs - 1 ? "with the key" : "without";
    line.resize(99, '.');
    text += line + "\r";
  }
  text.replace(1785, 9, "a key@end");
  std::vector<std::vector<std::string>> found;
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "scanned");
    ASSERT_NO_FATAL_FAILURE(TextFile(text, '\r', indexed));
    std::vector<std::string> blocks;
    s.search.hitSink = [&](Session& session, int slot) {
      const SearchState& q = session.search;
      blocks.push_back(std::to_string(session.storage.slots[slot].currentRecord) + ": " +
                       std::string(session.storage.recordBuffer + q.blockFrom,
                                   static_cast<size_t>(q.blockTo - q.blockFrom + 1)));
      return 0;
    };
    UseKey("key");
    s.search.searchAbort = 0;
    SearchFile(s, 0);
    found.push_back(blocks);
  }
  s.search.hitSink = nullptr;
  EXPECT_GE(Slot(0).mapSectorCount, kReadAheadSectors);
  ASSERT_EQ(found[0].size(), 14u);
  EXPECT_EQ(found[0][2], "7: paragraph 17 without" + std::string(65, '.') + "a key@end.....\r");
  EXPECT_EQ(found[1], found[0]);
}

TEST_F(SearchTest, AFailureInAMapReadAheadReportsWhereItHappens) {
  const std::vector<int> keys = {3, 15000, 16500};
  ASSERT_NO_FATAL_FAILURE(OpenBigCardFile(s, kReadAheadRecords, keys));
  const int64_t record15000 = RecordPosition(Slot(0), 15000);
  const struct {
    const char* what;
    int64_t sector;      // a map sector whose reads fail, or -1
    int64_t recordByte;  // a byte of BIG.fic whose reads fail, or -1
    std::vector<int> shown;
    const char* message;
    int32_t mapSector;      // where the search stopped
    int32_t currentRecord;  // 0: not looked at
  } cases[] = {
      // Sector 1000 holds records 15984-15999: record 16500 is never shown.
      {"map sector", 1000, -1, {3, 15000}, "Error reading index file: ", 1000, 0},
      {"record", -1, record15000 + 5, {3}, "Error reading record: ", 938, 15000},
  };
  for (const auto& path : kReadPaths) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(path.name) + ", " + c.what);
      t.files.ClearFaults();
      if (c.recordByte >= 0) t.files.FailReadsOfByte("BIG.fic", c.recordByte, FileError::kIo);
      SectorFault files(t.files, "BIG.map", c.sector, "", path.readsAt);
      s.dev.files = &files;
      UseKey("key");
      const size_t before = t.keys.screens().size();
      t.keys.Add(std::string(c.shown.size(), 'S') + "\r");
      s.search.searchAbort = 0;
      SearchFile(s, 0);
      s.dev.files = &t.files;
      EXPECT_EQ(t.keys.remaining(), 0u);
      const std::vector<std::string>& screens = t.keys.screens();
      ASSERT_EQ(screens.size(), before + c.shown.size() + 1);
      for (size_t i = 0; i < c.shown.size(); ++i) {
        EXPECT_EQ(DumpRow(screens[before + i], 2).substr(30, 14),
                  Padded("Record # " + std::to_string(c.shown[i]) + " ").substr(0, 14));
      }
      EXPECT_EQ(DumpRow(screens.back(), 2).rfind(c.message, 0), 0u);
      EXPECT_EQ(Slot(0).mapSector, c.mapSector);
      if (c.currentRecord != 0) {
        EXPECT_EQ(Slot(0).currentRecord, c.currentRecord);
      }
    }
  }
  t.files.ClearFaults();
}

TEST_F(SearchTest, ARecordWrittenFromTheBrowseIsSeenByAMapReadAhead) {
  ASSERT_NO_FATAL_FAILURE(OpenBigCardFile(s, kReadAheadRecords, {3, 16000}));
  UseKey("key");
  // At record 3: go to record 9000, two runs on, which the workers have
  // long sifted; type "key" over its start and store it; then go on.
  t.keys.Add(
      "G9000\rEkey\x1b"
      "ES"
      "SS");
  s.search.searchAbort = 0;
  SearchFile(s, 0);
  EXPECT_EQ(t.keys.remaining(), 0u);
  const std::vector<Hit> hits = Hits();
  ASSERT_GE(hits.size(), 3u);
  EXPECT_EQ(hits.front(), (Hit{3, "Record # 3|key 3"}));
  EXPECT_EQ(hits[hits.size() - 2], (Hit{9000, "Record # 9000|keyler 9000"}));
  EXPECT_EQ(hits.back(), (Hit{16000, "Record # 16000|key 16000"}));
}

TEST_F(SearchTest, AMapWithoutSectorsGivesNoHit) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100, {"key one", "key two"}));
  const std::string map = t.files.FileContents("CARDS.map");
  // The header alone, then the header and a sector cut short.
  for (const std::string& bytes : {map.substr(0, 512), map.substr(0, 700)}) {
    SCOPED_TRACE(bytes.size());
    t.files.PutFile("CARDS.map", bytes);
    UseKey("key");
    Search(0, 0);
    EXPECT_TRUE(Hits().empty());
    EXPECT_EQ(Trimmed(t.Row(2)), "");
  }
}

TEST_F(SearchTest, EverySearchReadsTheMapAfresh) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100, {"key one", "key two"}));
  UseKey("key");
  Search(0, 2);
  // The map changed outside the program: no record is a candidate now.
  const std::string map = t.files.FileContents("CARDS.map");
  t.files.PutFile("CARDS.map", map.substr(0, 512) + std::string(512, '\0'));
  Search(0, 0);
  EXPECT_EQ(Hits().size(), 2u);
}

}  // namespace
}  // namespace fich

namespace fich {
namespace {

// The terms of the parsed key, group by group.
std::vector<std::vector<std::string>> KeyGroups(const SearchState& q) {
  std::vector<std::vector<std::string>> groups;
  for (int g = 0; g <= q.groupLast; ++g) {
    groups.emplace_back();
    for (int k = 0; k <= q.termLast[g]; ++k) groups.back().push_back(q.keyTerms[g][k]);
  }
  return groups;
}

// Takes the UTF-8 `key` as typed at the prompt and fits it to files of
// `encoding`.
void TypeKey(Session& s, const std::string& key, TextEncoding encoding) {
  std::snprintf(s.search.searchKey, kKeySize, "%s", key.c_str());
  PrepareSearchKey(s);
  FitSearchKey(s, encoding);
}

TEST_F(SearchTest, Utf8KeysParseInCharactersAfterFolding) {
  using Groups = std::vector<std::vector<std::string>>;
  const std::string twentyOne = [] {
    std::string e;
    for (int i = 0; i < 21; ++i) e += "É";
    return e;
  }();
  const struct {
    std::string key;
    Groups groups;
    KeyStop stop;
  } cases[] = {
      {"MÜLLER", {{"muller"}}, KeyStop::kWhole},
      {"Ελλάδα|Straße", {{"ελλαδα"}, {"strasse"}}, KeyStop::kWhole},
      // A two-character CJK word has 6 bytes: a term before &.
      {"東京&tower", {{"東京", "tower"}}, KeyStop::kWhole},
      // Ün folds to two bytes: too short before &.
      {"Ün&abc", {{"un"}}, KeyStop::kShortTerm},
      // A term holds 20 characters, each of two bytes here.
      {twentyOne, {{std::string(20, 'e')}}, KeyStop::kTermFull},
      {twentyOne.substr(2), {{std::string(20, 'e')}}, KeyStop::kWhole},
      // A base with its combining mark is one character.
      {"cafe\u0301 au lait", {{"cafe au lait"}}, KeyStop::kWhole},
      // Only a control character ends the key.
      {"naïve\tx", {{"naive"}}, KeyStop::kControl},
      {"a&b", {{"a"}}, KeyStop::kShortTerm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    TypeKey(s, c.key, TextEncoding::kUtf8);
    EXPECT_FALSE(s.search.keyUnmatched);
    EXPECT_EQ(KeyGroups(s.search), c.groups);
    EXPECT_EQ(s.search.keyStop, c.stop);
  }
  // The trigrams are the folded bytes', as the map hashes them.
  TypeKey(s, "Öl", TextEncoding::kUtf8);
  const uint8_t* term = reinterpret_cast<const uint8_t*>("ol");
  EXPECT_EQ(s.search.keyTrigrams[0], kListEnd) << term;
  TypeKey(s, "東京", TextEncoding::kUtf8);
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.search.keyTerms[0][0]);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.search.keyTrigrams[i], (100 * bytes[i] + 10 * bytes[i + 1] + bytes[i + 2]) % 251);
  }
  EXPECT_EQ(s.search.keyTrigrams[4], kListEnd);
  EXPECT_EQ(CheckSearchKey("Mü*ller"), kKeyWildcard);
  EXPECT_EQ(CheckSearchKey("ü"), kKeyTooShort);
  EXPECT_EQ(CheckSearchKey("東"), kKeyAccepted);
}

TEST_F(SearchTest, Utf8RecordsMatchWithoutRegardToCaseOrDiacritics) {
  const std::string far = std::string(1020, '.') + "xyz";
  const struct {
    std::string key;
    std::string text;
    bool hit;
  } cases[] = {
      {"muller", "Hans Müller", true},
      {"MÜLLER", "Hans Müller", true},
      {"müller", "HANS MU\u0308LLER", true},
      {"strasse", "Hauptstraße 5", true},
      {"ελλαδα", "Ελλάδα", true},
      {"東京", "東京タワー", true},
      {"京都", "東京タワー", false},
      {"café", "cafe\u0301 noir", true},
      {"cafe\u0301", "café noir", true},
      {"lodz&krakow|wien", "Łódź, Kraków", false},  // ł is a letter of its own
      {"łodz&krakow|wien", "Łódź, Kraków", true},
      // Part of a Hangul syllable is not the syllable.
      {"하", "한국", false},
      {"한", "한국", true},
      // Only the first 1025 bytes take part, and never half a character.
      {"xyzé", far + "é", true},
      {"yzé", "." + far + "é", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " in " + c.text.substr(0, 30));
    TypeKey(s, c.key, TextEncoding::kUtf8);
    FoldRecordText(s, c.text.c_str(), TextEncoding::kUtf8);
    EXPECT_EQ(MatchTerms(s) != 0, c.hit);
  }
  // A key that is no UTF-8 matches nothing in a UTF-8 file.
  TypeKey(s, "ab\xa9", TextEncoding::kUtf8);
  EXPECT_TRUE(s.search.keyUnmatched);
  FoldRecordText(s, "ab\xa9", TextEncoding::kUtf8);
  EXPECT_EQ(MatchTerms(s), 0);
}

TEST_F(SearchTest, Utf8TextBlocksLeaveOutTheCharactersTheirEdgesCut) {
  // A continuation byte at the start belongs to the block before; a cut
  // sequence at the end to the next; a zero byte is a blank.
  const char block[] = "\xa9xY\0\xc3\xa9z\xe6\x9d";
  FoldBlockText(s, block, 0, static_cast<int>(sizeof block) - 2, TextEncoding::kUtf8);
  EXPECT_EQ(std::string(s.search.matchBuffer), "xy ez");
}

TEST_F(SearchTest, TheMapNeverRulesOutAUtf8RecordTheMatchAccepts) {
  const std::vector<std::string> records = {
      "Hans Müller, München", "Straße der Einheit",      "Ελλάδα και Κύπρος",
      "東京都渋谷区",         "cafe\u0301 crème brûlée", "ǅemal Łódź",
      "Ǆ and ß and ﬁne",      "plain ascii text here",   std::string(1023, 'x') + "é tail"};
  const std::vector<std::string> keys = {
      "muller", "MÜNCHEN", "strasse", "ελλαδα",  "κυπρος&ελλ",    "東京",   "渋谷",
      "café",   "creme",   "BRULEE",  "dzemal",  "łodz",          "dž and", "ss and",
      "fine",   "ascii",   "xxé",     "xé tail", "munchen|tokyo", "ll&ss"};
  s.storage.slots[0].fileType = FileType::kTextCard;
  s.storage.slots[0].encoding = TextEncoding::kUtf8;
  int ruledOut = 0;
  for (const std::string& key : keys) {
    TypeKey(s, key, TextEncoding::kUtf8);
    for (size_t r = 0; r < records.size(); ++r) {
      SCOPED_TRACE(key + " in " + records[r].substr(0, 30));
      uint8_t sector[kMapSectorSize] = {};
      MarkRecordTrigrams(s, 0, static_cast<int>(r % kRecordsPerSector),
                         reinterpret_cast<const uint8_t*>(records[r].c_str()), sector);
      FoldRecordText(s, records[r].c_str(), TextEncoding::kUtf8);
      const bool candidate = (CandidateMask(s, sector) & mapBitMask[r % kRecordsPerSector]) != 0;
      if (MatchTerms(s)) {
        EXPECT_TRUE(candidate);
      }
      ruledOut += candidate ? 0 : 1;
    }
  }
  // The map does rule records out.
  EXPECT_GT(ruledOut, 100);
}

TEST_F(SearchTest, CodePage437KeysTakeAccentedBytesAndFoldOnlyAscii) {
  const struct {
    std::string key;   // UTF-8, as typed
    std::string text;  // code page 437
    bool hit;
  } cases[] = {
      {"müller", "Hans M\x81ller", true},
      {"MÜLLER", "HANS M\x9aLLER", true},
      {"MÜLLER", "Hans M\x81ller", false},  // accented capitals match exactly
      {"mu\u0308ller", "M\x81LLER", true},  // composed first
      {"straße",
       "Stra\xe1"
       "e",
       true},
      {"łodz", "lodz", false},  // no ł in the code page
      // Bytes from 128 on match exactly, the map's folding of the box
      // drawing 0xC1-0xDA into 0xE1-0xFA notwithstanding.
      {"ßπΣ", "\xe1\xe3\xe4", true},
      {"ßπΣ", "\xc1\xc3\xc4", false},
      {"┴├─", "\xc1\xc3\xc4", true},
      {"┴├─", "\xe1\xe3\xe4", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    TypeKey(s, c.key, TextEncoding::kCodePage437);
    FoldRecordText(s, c.text.c_str());
    EXPECT_EQ(MatchTerms(s) != 0, c.hit);
    // The map as it has always been built holds every trigram of a hit.
    uint8_t sector[kMapSectorSize] = {};
    s.storage.slots[0].fileType = FileType::kTextCard;
    MarkRecordTrigrams(s, 0, 0, reinterpret_cast<const uint8_t*>(c.text.c_str()), sector);
    if (c.hit) {
      EXPECT_NE(CandidateMask(s, sector) & mapBitMask[0], 0);
    }
  }
  TypeKey(s, "łodz", TextEncoding::kCodePage437);
  EXPECT_TRUE(s.search.keyUnmatched);
}

// The records of slot 0 the search hits, by a hit sink.
std::vector<int32_t> SearchedHits(Session& s) {
  std::vector<int32_t> hits;
  s.search.hitSink = [&hits](Session& session, int slot) {
    hits.push_back(session.storage.slots[slot].currentRecord);
    return 0;
  };
  s.search.searchAbort = 0;
  s.search.browseMode = BrowseMode::kSearch;
  SearchFile(s, 0);
  s.search.hitSink = nullptr;
  return hits;
}

TEST_F(SearchTest, AnIndexedSearchFitsTheKeyToEachFilesEncoding) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic"));
  Slot(0).encoding = TextEncoding::kUtf8;
  for (int n = 1; n <= 20; ++n) StoreCardRecord(s, 0, n, "filler " + std::to_string(n));
  StoreCardRecord(s, 0, 4, "Jürgen MÜLLER, Köln");
  StoreCardRecord(s, 0, 9, "Mueller, Koeln");
  StoreCardRecord(s, 0, 15, "東京 Müller");
  std::snprintf(s.search.searchKey, kKeySize, "%s", "muller&koln|東京");
  PrepareSearchKey(s);
  EXPECT_EQ(SearchedHits(s), (std::vector<int32_t>{4, 15}));
  // The same key over a code page 437 file: 東京 is not in its code page,
  // so the group with it cannot match, but the rest of the key still can't
  // either: the whole key is refused for that file.
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 1, "OLD.fic"));
  StoreCardRecord(s, 1, 1, "J\x81rgen M\x81ller, K\x94ln");
  s.search.hitSink = nullptr;
  std::vector<int32_t> hits;
  s.search.hitSink = [&hits](Session& session, int slot) {
    hits.push_back(session.storage.slots[slot].currentRecord);
    return 0;
  };
  SearchFile(s, 1);
  EXPECT_TRUE(s.search.keyUnmatched);
  EXPECT_TRUE(hits.empty());
  std::snprintf(s.search.searchKey, kKeySize, "%s", "müller&köln");
  PrepareSearchKey(s);
  SearchFile(s, 1);
  EXPECT_EQ(hits, (std::vector<int32_t>{1}));
  SearchFile(s, 0);
  EXPECT_EQ(hits, (std::vector<int32_t>{1, 4}));
  s.search.hitSink = nullptr;
}

TEST_F(SearchTest, AUtf8TextFileIsSearchedInWholeCharacters) {
  // "Ü" straddles the first block's end; a byte order mark is never matched.
  const std::string bom = "\xef\xbb\xbf";
  std::string text = bom + "Über den Fluss\n";
  text += std::string(255 - text.size(), 'z') + "Ü bahn\n";
  ASSERT_EQ(static_cast<unsigned char>(text[256]), 0x9c);  // Ü's second byte
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "not indexed");
    Slot(0).encoding = TextEncoding::kUtf8;
    Slot(0).textStart = 3;
    TextFile(text, '\n', indexed);
    std::vector<std::pair<int32_t, int>> hits;
    s.search.hitSink = [&hits](Session& session, int slot) {
      hits.emplace_back(session.storage.slots[slot].currentRecord, session.search.blockFrom);
      return 0;
    };
    s.search.searchAbort = 0;
    s.search.browseMode = BrowseMode::kSearch;
    TypeKey(s, "uber", TextEncoding::kUtf8);
    SearchFile(s, 0);
    EXPECT_EQ(hits, (std::vector<std::pair<int32_t, int>>{{1, 3}}));
    hits.clear();
    TypeKey(s, "zzü bahn", TextEncoding::kUtf8);
    SearchFile(s, 0);
    EXPECT_EQ(hits.size(), 1u);
    s.search.hitSink = nullptr;
  }
}

}  // namespace
}  // namespace fich

namespace fich {
namespace {

TEST_F(SearchTest, TheKeyFieldHoldsUtf8ForFilesOfEitherEncoding) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "U.fic"));
  Slot(0).encoding = TextEncoding::kUtf8;
  StoreCardRecord(s, 0, 1, "Hans Müller");
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 2, "C.fic", 100, {"Hans M\x81ller", "HANS MULLER"}));
  RefreshFileFields(s);
  std::vector<std::pair<int, int32_t>> hits;
  s.search.hitSink = [&hits](Session& session, int slot) {
    hits.emplace_back(slot, session.storage.slots[slot].currentRecord);
    return 0;
  };
  // All files, the key, Enter at the notice between them, Esc.
  t.keys.Add("Amuller\r\r\x1b");
  SearchCommand(s, 0, SearchScope::kChosenFiles);
  EXPECT_EQ(hits, (std::vector<std::pair<int, int32_t>>{{0, 1}, {2, 2}}));
  // A key beyond ASCII, recalled with F3.
  hits.clear();
  std::snprintf(s.search.priorKey, kKeySize, "%s", "Müller");
  t.keys.Add("A" + kF3 + "\r\r\x1b");
  SearchCommand(s, 0, SearchScope::kChosenFiles);
  EXPECT_EQ(t.keys.remaining(), 0u);
  EXPECT_EQ(hits, (std::vector<std::pair<int, int32_t>>{{0, 1}, {2, 1}}));
  // The field's encoding is the key's only while the key is read.
  EXPECT_EQ(s.fieldInput.encoding, TextEncoding::kCodePage437);
  s.search.hitSink = nullptr;
}

}  // namespace
}  // namespace fich
