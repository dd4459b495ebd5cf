#include "storage/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "session.h"
#include "shell/start_up.h"
#include "storage/journal_format.h"
#include "storage/open_file.h"
#include "storage/record_access.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::ChangeFate;
using testing::DumpRow;
using testing::FileOp;
using testing::OpenNewCardFile;
using testing::TestSession;

constexpr int kLength = 64;

std::vector<std::string> Cards(int count) {
  std::vector<std::string> records;
  for (int n = 1; n <= count; ++n) records.push_back("card " + std::to_string(n) + " text\r");
  return records;
}

// CARDS.fic of 20 records, closed, in the memory files of `t`.
struct Cards20 {
  explicit Cards20(TestSession& t) {
    InitialiseState(t.session);
    t.keys.RecordScreens(true);
    OpenNewCardFile(t.session, 0, "CARDS.fic", kLength, Cards(20));
    CloseSlotFiles(t.session, 0);
    source = t.files.FileContents("CARDS.fic");
    index = t.files.FileContents("CARDS.map");
  }
  std::string source;
  std::string index;
};

// Begins a change of records `first` to `last` (those past 20 appended)
// under a journal, writes it in part (the records half overwritten, the
// map sector of `first` zeroed) and cuts it off there, as a power cut leaves
// it.
void CutOffChange(TestSession& t, int32_t first, int32_t last) {
  Session& s = t.session;
  t.RunReadingEveryKey("CARDS\r", [](Session& x) { ASSERT_EQ(OpenSlotFile(x, 0), 1); });
  FileSlot& f = s.storage.slots[0];
  ASSERT_EQ(BeginJournal(s, 0, first, last), 1);
  ASSERT_TRUE(t.files.Exists("CARDS.jnl"));
  FileServices& files = *s.dev.files;
  const std::string torn((last - first + 1) * kLength - kLength / 2, 'x');
  files.Seek(f.sourceHandle, RecordPosition(f, first), SeekOrigin::kStart);
  files.Write(f.sourceHandle, torn.data(), static_cast<int64_t>(torn.size()));
  const std::string zero(512, '\0');
  files.Seek(f.indexHandle, f.mapBase + 512 * (first / 16), SeekOrigin::kStart);
  files.Write(f.indexHandle, zero.data(), 512);
  CloseSlotFiles(s, 0);
}

// The texts of rows 1 and 2 as the screens from key read `from` on show
// them, trailing blanks dropped.
std::vector<std::string> Rows(const TestSession& t, size_t from) {
  std::vector<std::string> rows;
  for (size_t i = from; i < t.keys.screens().size(); ++i) {
    for (int row = 1; row <= 2; ++row) {
      const std::string text = DumpRow(t.keys.screens()[i], row);
      rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
  }
  return rows;
}

// Whether one of `rows` begins with `text`.
bool Shows(const std::vector<std::string>& rows, const std::string& text) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& row) { return row.rfind(text, 0) == 0; });
}

TEST(JournalTest, OpenUndoesAChangeCutOffAndSaysSo) {
  const struct {
    const char* name;
    int32_t first, last;
    const char* told;
  } cases[] = {
      {"one record in place", 5, 5, "An interrupted change was undone: record 5 as before"},
      {"records in place", 12, 14, "An interrupted change was undone: records 12 to 14 as before"},
      {"records in place and appended", 19, 23,
       "An interrupted change was undone: records 19 to 23 as before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession t;
    const Cards20 cards(t);
    ASSERT_NO_FATAL_FAILURE(CutOffChange(t, c.first, c.last));
    ASSERT_NE(t.files.FileContents("CARDS.fic"), cards.source);
    const size_t from = t.keys.screens().size();
    // The message's Enter, and the Open goes on to its end.
    t.RunReadingEveryKey("CARDS\r\r", [](Session& x) { EXPECT_EQ(OpenSlotFile(x, 0), 1); });
    EXPECT_EQ(t.files.FileContents("CARDS.fic"), cards.source);
    EXPECT_TRUE(t.files.FileContents("CARDS.map") == cards.index);
    EXPECT_FALSE(t.files.Exists("CARDS.jnl"));
    EXPECT_TRUE(Shows(Rows(t, from), c.told)) << ::testing::PrintToString(Rows(t, from));
  }
}

TEST(JournalTest, AJournalCutOffItselfIsDroppedWithoutAWord) {
  TestSession t;
  const Cards20 cards(t);
  Journal j;
  j.sourceSize = 256;  // would cut every record off, were it taken
  j.firstRecord = 1;
  j.lastRecord = 20;
  const std::string whole = EncodeJournal(j);
  t.files.PutFile("CARDS.jnl", whole.substr(0, whole.size() - 1));
  t.RunReadingEveryKey("CARDS\r", [](Session& x) { EXPECT_EQ(OpenSlotFile(x, 0), 1); });
  EXPECT_EQ(t.files.FileContents("CARDS.fic"), cards.source);
  EXPECT_FALSE(t.files.Exists("CARDS.jnl"));
}

// A file the program may not write cannot be put back: it is not opened,
// so that no search reads its torn records, and the journal stays for a
// later Open that may write.
TEST(JournalTest, AReadOnlyFileWithAJournalIsRefused) {
  TestSession t;
  const Cards20 cards(t);
  ASSERT_NO_FATAL_FAILURE(CutOffChange(t, 3, 4));
  const std::string torn = t.files.FileContents("CARDS.fic");
  t.files.SetReadOnly("CARDS.fic");
  t.files.SetReadOnly("CARDS.map");
  const size_t from = t.keys.screens().size();
  // The refusal's Enter, then Esc at the name asked again.
  t.RunReadingEveryKey("CARDS\r\r\x1b", [](Session& x) { EXPECT_EQ(OpenSlotFile(x, 0), 27); });
  EXPECT_TRUE(Shows(Rows(t, from), "An interrupted change cannot be undone: file is read only!"))
      << ::testing::PrintToString(Rows(t, from));
  EXPECT_EQ(t.files.FileContents("CARDS.fic"), torn);
  EXPECT_TRUE(t.files.Exists("CARDS.jnl"));
}

// CARDS.old beside CARDS.fic shares its stem, and so its index and
// journal names: a journal CARDS.fic left is never rolled back into it.
TEST(JournalTest, AnotherFilesJournalIsLeftAlone) {
  TestSession t;
  const Cards20 cards(t);
  ASSERT_NO_FATAL_FAILURE(CutOffChange(t, 3, 4));
  const std::string other = testing::CardFileBytes("CARDS.old", kLength, Cards(30));
  t.files.PutFile("CARDS.old", other);
  std::strcpy(t.session.storage.slots[0].fileName, "CARDS.old");
  t.RunUntilEnd([](Session& x) { OpenWithoutAsking(x, 0); });
  EXPECT_EQ(t.files.FileContents("CARDS.old"), other);
  EXPECT_TRUE(t.files.Exists("CARDS.jnl"));
  // CARDS.fic's own Open takes it.
  t.RunReadingEveryKey("CARDS.fic\r\r", [](Session& x) { EXPECT_EQ(OpenSlotFile(x, 0), 1); });
  EXPECT_EQ(t.files.FileContents("CARDS.fic"), cards.source);
  EXPECT_FALSE(t.files.Exists("CARDS.jnl"));
}

// Records `first` to `last` of the open CARDS.fic rewritten as "run
// text", as a range command writes a run, under their journal, the run
// ended as a range command ends it. False when a step failed.
bool WriteRun(Session& s, int32_t first, int32_t last) {
  if (BeginJournal(s, 0, first, last) == 0) return false;
  for (int32_t n = first; n <= last; ++n) {
    s.storage.slots[0].currentRecord = n;
    if (ReadRecord(s, 0) == 0) return false;
    char old[kLength];
    std::memcpy(old, s.storage.recordBuffer, kLength);
    ClearBuffer(kLength, s.storage.recordBuffer);
    std::snprintf(s.storage.recordBuffer, kLength, "run text of %d\r", static_cast<int>(n));
    if (WriteRecord(s, 0, old) == 0 || UpdateRecordMap(s, 0, n) == 0) return false;
  }
  return EndJournalRun(s, 0) == 1;
}

// A range command of two runs over CARDS.fic, open in slot 0: records 1
// to 4, then 5 to 8, and the command's commit.
void TwoRunCommand(Session& s) {
  if (!MarkIndexUnwritten(s, 0) || !WriteRun(s, 1, 4) || !WriteRun(s, 5, 8)) return;
  CommitSlotWrites(s, 0);
}

// The journal as it is in the memory files, decoded; false when it is
// not whole.
bool WholeJournal(const TestSession& t, Journal* j) {
  const std::string bytes = t.files.FileContents("CARDS.jnl");
  return DecodeJournal(reinterpret_cast<const uint8_t*>(bytes.data()),
                       static_cast<int64_t>(bytes.size()), j);
}

// One journal file serves every run of a command: rewritten in place for
// the next run (no new file), marked done in place after each run, and
// removed by the command's commit. One marked done and left behind, as a
// power cut after its mark leaves it, is no journal to the next Open.
TEST(JournalTest, ARangeCommandKeepsOneJournalAcrossItsRuns) {
  TestSession t;
  const Cards20 cards(t);
  Session& s = t.session;
  t.RunReadingEveryKey("CARDS\r", [](Session& x) { ASSERT_EQ(OpenSlotFile(x, 0), 1); });
  ASSERT_TRUE(MarkIndexUnwritten(s, 0));
  ASSERT_TRUE(WriteRun(s, 1, 12));
  Journal j;
  ASSERT_TRUE(t.files.Exists("CARDS.jnl"));
  EXPECT_FALSE(WholeJournal(t, &j));
  const std::string markedDone = t.files.FileContents("CARDS.jnl");
  const int creates = t.files.Calls(FileOp::kCreate);
  ASSERT_EQ(BeginJournal(s, 0, 13, 14), 1);
  EXPECT_EQ(t.files.Calls(FileOp::kCreate), creates);
  // Rewritten whole and cut to its new, smaller size.
  ASSERT_TRUE(WholeJournal(t, &j));
  EXPECT_EQ(j.firstRecord, 13);
  EXPECT_EQ(j.lastRecord, 14);
  EXPECT_LT(t.files.FileContents("CARDS.jnl").size(), markedDone.size());
  ASSERT_EQ(EndJournalRun(s, 0), 1);
  EXPECT_FALSE(WholeJournal(t, &j));
  ASSERT_EQ(CommitSlotWrites(s, 0), 1);
  EXPECT_FALSE(t.files.Exists("CARDS.jnl"));
  const std::string written = t.files.FileContents("CARDS.fic");
  EXPECT_NE(written, cards.source);
  CloseSlotFiles(s, 0);

  t.files.PutFile("CARDS.jnl", markedDone);
  const size_t from = t.keys.screens().size();
  t.RunReadingEveryKey("CARDS\r", [](Session& x) { EXPECT_EQ(OpenSlotFile(x, 0), 1); });
  EXPECT_EQ(t.files.FileContents("CARDS.fic"), written);
  EXPECT_FALSE(t.files.Exists("CARDS.jnl"));
  EXPECT_FALSE(Shows(Rows(t, from), "An interrupted change"))
      << ::testing::PrintToString(Rows(t, from));
}

// A power cut anywhere in a command of two runs, the journal's mark and
// its rewrite for the second run among its steps, with every change not
// on disk dropped, kept or torn: the next Open leaves each run whole or
// undone whole, the second only after the first, and no journal.
TEST(JournalTest, APowerCutAnywhereInARunByRunCommandLeavesEachRunWholeOrUndone) {
  std::map<std::string, std::string> before;
  std::map<std::string, std::string> done;
  int steps = 0;
  std::vector<int64_t> at;  // where records 1 to 8 begin
  for (int stop = -1; stop < 0 || stop <= steps; ++stop) {
    SCOPED_TRACE(stop);
    TestSession t;
    const Cards20 cards(t);
    t.RunReadingEveryKey("CARDS\r", [](Session& x) { ASSERT_EQ(OpenSlotFile(x, 0), 1); });
    if (stop < 0) {
      for (int32_t n = 1; n <= 9; ++n) at.push_back(RecordPosition(t.session.storage.slots[0], n));
      before = {{"CARDS.fic", cards.source}, {"CARDS.map", cards.index}};
    }
    t.files.TrackSyncs();
    if (stop >= 0) t.files.StopAfter(stop);
    // A failure's message waits for an Enter: the run stops there.
    t.RunUntilEnd(TwoRunCommand);
    if (stop < 0) {
      steps = t.files.ChangeCalls();
      done = {{"CARDS.fic", t.files.FileContents("CARDS.fic")}};
      ASSERT_FALSE(t.files.Exists("CARDS.jnl"));
      continue;
    }
    // Every combination of four fates up to four changes, else seeded ones.
    const int changes = t.files.UnsyncedChanges();
    const bool every = changes <= 4;
    int64_t combinations = 1;
    for (int k = 0; k < changes && every; ++k) combinations *= 4;
    if (!every) combinations = 64;
    for (int64_t m = 0; m < combinations; ++m) {
      std::mt19937_64 random(static_cast<uint64_t>(stop) * 1000003u + static_cast<uint64_t>(m));
      const auto image = t.files.PowerCutImage([&](int change, int) {
        int64_t digits = every ? m : static_cast<int64_t>(random());
        for (int k = 0; k < change; ++k) digits /= 4;
        switch (digits % 4) {
          case 0:
            return ChangeFate{ChangeFate::kDropped, 0};
          case 1:
            return ChangeFate{ChangeFate::kKept, 0};
          case 2:
            return ChangeFate{ChangeFate::kTorn, 1};
          default:
            return ChangeFate{ChangeFate::kTorn, ~1ull};
        }
      });
      TestSession next;
      InitialiseState(next.session);
      for (const auto& [name, bytes] : image) next.files.PutFile(name, bytes);
      next.keys.Add("CARDS\r\r");
      next.RunUntilEnd([](Session& x) { OpenSlotFile(x, 0); });
      const std::string after = next.files.FileContents("CARDS.fic");
      EXPECT_FALSE(next.files.Exists("CARDS.jnl")) << "combination " << m;
      // Each run's records are all as before or all as written.
      bool runDone[2] = {};
      for (int run = 0; run < 2; ++run) {
        const int64_t from = at[4 * run];
        const int64_t count = at[4 * run + 4] - from;
        const std::string bytes = after.substr(from, count);
        runDone[run] = bytes == done["CARDS.fic"].substr(from, count);
        EXPECT_TRUE(runDone[run] || bytes == before["CARDS.fic"].substr(from, count))
            << "run " << run + 1 << ", combination " << m;
      }
      EXPECT_TRUE(runDone[0] || !runDone[1]) << "combination " << m;
    }
  }
  EXPECT_GT(steps, 10);
}

}  // namespace
}  // namespace fich
