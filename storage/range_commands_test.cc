#include "storage/range_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "testing/card_files.h"
#include "testing/range_cards.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::DumpRow;
using testing::FileOp;
using testing::OpenNewCardFile;
using testing::Padded;
using testing::RangeText;
using testing::RangeTexts;
using testing::RowTwoWaits;
using testing::TestSession;

constexpr int kLength = 100;
const std::string kWait = "Press <enter> to continue ";

// `text` padded with zero bytes to a record slot.
std::string Slot(const std::string& text) {
  return text + std::string(kLength - text.size(), '\0');
}

// Whether record n (of the first 15) has any bit in the map sector of the
// index file `index`.
bool Mapped(const std::string& index, int n) {
  for (int w = 0; w < kTrigramWords; ++w) {
    const uint16_t word = static_cast<uint16_t>(static_cast<uint8_t>(index[512 + 2 * w]) |
                                                static_cast<uint8_t>(index[513 + 2 * w]) << 8);
    if (word & mapBitMask[n % kRecordsPerSector]) return true;
  }
  return false;
}

class RangeCommandsTest : public ::testing::Test {
 protected:
  RangeCommandsTest() {
    InitialiseState(s);
    t.keys.RecordScreens(true);
  }

  // CARDS.fic in slot 0 with `records`.
  void Open(const std::vector<std::string>& records) {
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", kLength, records));
  }

  std::string Source() const { return t.files.FileContents("CARDS.fic"); }
  std::string Index() const { return t.files.FileContents("CARDS.map"); }

  // Record n as stored.
  std::string Stored(int n) const { return Source().substr(256 + (n - 1) * kLength, kLength); }

  void Delete(const std::string& keys) {
    t.RunReadingEveryKey(keys, [](Session& x) { DeleteRecordRange(x, 0); });
  }
  TestSession t;
  Session& s = t.session;
};

TEST_F(RangeCommandsTest, DeleteEmptiesTheRangeAndTakesItOutOfTheIndex) {
  ASSERT_NO_FATAL_FAILURE(Open(RangeTexts(10)));
  const size_t size = Source().size();
  const int flushes = t.files.Calls(FileOp::kFlush);
  Delete("3\r5\r");

  EXPECT_EQ(RecordCount(s, 0), 10);
  EXPECT_EQ(Source().size(), size);
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Stored(n), Slot(n >= 3 && n <= 5 ? "" : RangeText(n)));
  }
  // The index is exactly the map of the records as they now stand.
  TestSession built;
  std::vector<std::string> expected = RangeTexts(10);
  for (int n = 3; n <= 5; ++n) expected[n - 1] = "";
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(built.session, 0, "CARDS.fic", kLength, expected));
  EXPECT_EQ(Index(), built.files.FileContents("CARDS.map"));
  EXPECT_FALSE(Mapped(Index(), 4));
  EXPECT_TRUE(Mapped(Index(), 6));
  // Both files were put on disk at the end, and the index header before
  // the first write and after the commit; the journal before the first
  // write, and the pair again before the journal went.
  EXPECT_EQ(t.files.Calls(FileOp::kFlush), flushes + 7);
  EXPECT_FALSE(t.files.Exists("CARDS.jnl"));

  const std::string& first = t.keys.screens().front();
  EXPECT_EQ(DumpRow(first, 1), Padded("IN FILE P[CARDS.fic] DELETE RECORDS: "));
  EXPECT_EQ(DumpRow(first, 2), Padded("Records in file P[CARDS.fic]:  10"));
  EXPECT_EQ(t.Row(1), Padded("IN FILE P[CARDS.fic] DELETE RECORDS: 3 to 5"));
  EXPECT_EQ(t.Row(2), Padded("Deleting record 5  "));
}

TEST_F(RangeCommandsTest, ALastRecordPastTheEndMeansTheLast) {
  ASSERT_NO_FATAL_FAILURE(Open(RangeTexts(6)));
  Delete("4\r999999\r");
  EXPECT_EQ(RecordCount(s, 0), 6);
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Stored(n), Slot(n >= 4 ? "" : RangeText(n)));
    EXPECT_EQ(Mapped(Index(), n), n < 4);
  }
  EXPECT_EQ(t.Row(1), Padded("IN FILE P[CARDS.fic] DELETE RECORDS: 4 to 6"));
}

TEST_F(RangeCommandsTest, AFirstRecordPastTheEndIsAskedAgain) {
  ASSERT_NO_FATAL_FAILURE(Open(RangeTexts(4)));
  Delete("5\r\r2\r2\r");
  EXPECT_EQ(RowTwoWaits(t),
            std::vector<std::string>{Padded("Record not present in file!  " + kWait)});
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Stored(n), Slot(n == 2 ? "" : RangeText(n)));
  }
}

TEST_F(RangeCommandsTest, EscAtEitherFieldAndABackwardRangeChangeNothing) {
  const struct {
    const char* name;
    std::string keys;
  } cases[] = {
      {"Esc at from", "\x1b"},
      {"Esc at to, then at from", "3\r\x1b\x1b"},
      {"5 to 3", "5\r3\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ExpectRangeCommandChangesNothing(c.keys, DeleteRecordRange, kLength);
  }
}

TEST_F(RangeCommandsTest, AReadOnlyFileIsRefusedAndKeepsEveryRecord) {
  ASSERT_NO_FATAL_FAILURE(Open(RangeTexts(6)));
  s.storage.slots[0].readOnly = true;
  const std::string source = Source();
  const std::string index = Index();
  const int writes = t.files.Calls(FileOp::kWrite);
  const int flushes = t.files.Calls(FileOp::kFlush);
  // One Enter for the refusal, and the command is over.
  Delete("2\r4\r\r");
  EXPECT_EQ(RowTwoWaits(t), std::vector<std::string>{Padded("File is read only!  " + kWait)});
  EXPECT_EQ(Source(), source);
  EXPECT_EQ(Index(), index);
  EXPECT_EQ(t.files.Calls(FileOp::kWrite), writes);
  EXPECT_EQ(t.files.Calls(FileOp::kFlush), flushes);
}

TEST_F(RangeCommandsTest, AFailedReadOrWriteStopsTheCommandWithAMessage) {
  // Deleting records 3 to 5 of ten: first the journal reads the records'
  // old bytes, their map sector and the index header's version (three
  // reads) and is written and synced; each record deleted is then one
  // record read and write, then its map sector read and written; before
  // the first record write the index header's version is read and taken
  // off (a read, a write and a sync). At the end the pair is synced before
  // the journal goes.
  const struct {
    const char* name;
    FileOp op;
    int after;  // calls of op that pass first
    FileError error;
    std::set<int> emptied;   // records zero on disk afterwards
    std::set<int> unmapped;  // records without bits in the map
    std::vector<std::string> waits;
  } cases[] = {
      {"the journal",
       FileOp::kWrite,
       0,
       FileError::kNoSpace,
       {},
       {},
       {"Error writing journal file: disk full  ", "Delete stopped at record 3!  "}},
      {"taking the version off the index header",
       FileOp::kWrite,
       1,
       FileError::kNoSpace,
       {},
       {},
       {"Error writing index file: disk full  ", "Delete stopped at record 3!  "}},
      {"first record read",
       FileOp::kRead,
       3,
       FileError::kIo,
       {},
       {},
       {"Error reading record: input/output error  ", "Delete stopped at record 3!  "}},
      {"first record write",
       FileOp::kWrite,
       2,
       FileError::kNoSpace,
       {},
       {},
       {"Error writing record: disk full  ", "Delete stopped at record 3!  "}},
      {"second record write",
       FileOp::kWrite,
       4,
       FileError::kIo,
       {3},
       {3},
       {"Error writing record: input/output error  ", "Delete stopped at record 4!  "}},
      {"second map sector write",
       FileOp::kWrite,
       5,
       FileError::kIo,
       {3, 4},
       {3},
       {"Error writing index file: input/output error  ", "Delete stopped at record 4!  "}},
      {"second map sector read",
       FileOp::kRead,
       7,
       FileError::kIo,
       {3, 4},
       {3},
       {"Error reading index file: input/output error  ", "Delete stopped at record 4!  "}},
      // The journal undoes a deletion that may not be on disk.
      {"putting the deletion on disk",
       FileOp::kFlush,
       2,
       FileError::kIo,
       {},
       {},
       {"Error saving to disk: input/output error  "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession fresh;
    Session& x = fresh.session;
    InitialiseState(x);
    fresh.keys.RecordScreens(true);
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(x, 0, "CARDS.fic", kLength, RangeTexts(10)));
    fresh.files.FailAfter(c.op, c.after, c.error);
    // One Enter for each message.
    const std::string keys = "3\r5\r" + std::string(c.waits.size(), '\r');
    fresh.RunReadingEveryKey(keys, [](Session& y) { DeleteRecordRange(y, 0); });

    std::vector<std::string> expectedWaits;
    for (const std::string& w : c.waits) expectedWaits.push_back(Padded(w + kWait));
    EXPECT_EQ(RowTwoWaits(fresh), expectedWaits);

    const std::string source = fresh.files.FileContents("CARDS.fic");
    const std::string index = fresh.files.FileContents("CARDS.map");
    for (int n = 1; n <= 10; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(source.substr(256 + (n - 1) * kLength, kLength),
                Slot(c.emptied.count(n) ? "" : RangeText(n)));
      EXPECT_EQ(Mapped(index, n), c.unmapped.count(n) == 0);
    }

    EXPECT_EQ(fresh.printer.printed(0), "");
  }
}

}  // namespace
}  // namespace fich
