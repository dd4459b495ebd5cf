#include "storage/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

using testing::DumpRow;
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

}  // namespace
}  // namespace fich
