#include "output/print_range.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/printer.h"
#include "shell/start_up.h"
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

// What PrintRecord sends for records `numbers` of a card file of
// `records`, one after another, in a session whose layout `layout` sets.
template <typename Layout>
std::string PrintedOneByOne(const std::vector<std::string>& records,
                            const std::vector<int>& numbers, Layout layout) {
  TestSession each;
  InitialiseState(each.session);
  layout(each.session);
  EXPECT_NO_FATAL_FAILURE(OpenNewCardFile(each.session, 0, "CARDS.fic", kLength, records));
  for (int n : numbers) {
    each.session.storage.slots[0].currentRecord = n;
    EXPECT_EQ(ReadRecord(each.session, 0), 1);
    PrintRecord(each.session, 0);
  }
  return each.printer.printed(0);
}

class PrintRangeTest : public ::testing::Test {
 protected:
  PrintRangeTest() {
    InitialiseState(s);
    t.keys.RecordScreens(true);
  }

  // CARDS.fic in slot 0 with `records`.
  void Open(const std::vector<std::string>& records) {
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", kLength, records));
  }

  std::string Source() const { return t.files.FileContents("CARDS.fic"); }
  std::string Index() const { return t.files.FileContents("CARDS.map"); }

  void Print(const std::string& keys) {
    t.RunReadingEveryKey(keys, [](Session& x) { PrintRecordRange(x, 0); });
  }

  TestSession t;
  Session& s = t.session;
};

TEST_F(PrintRangeTest, EscAtEitherFieldAndABackwardRangePrintNothing) {
  const struct {
    const char* name;
    std::string keys;
  } cases[] = {
      {"Esc at from", "\x1b"},
      {"Esc at to, then at from", "3\r\x1b\x1b"},
      {"4 to 2", "4\r2\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ExpectRangeCommandChangesNothing(c.keys, PrintRecordRange, kLength);
  }
}

TEST_F(PrintRangeTest, PrintSendsEachRecordThroughThePageLayout) {
  // A small page, so the records share pages and run over them; record 3
  // is empty and is printed like any other.
  std::vector<std::string> records = RangeTexts(5);
  records[1] = "a first line\rand a second line that runs well past the right margin\r";
  records[2] = "";
  records[3] = std::string("\x05\x01\x14", 3) + "margin prefix\rline\rline\rline\rline\rline";
  auto layout = [](Session& x) {
    PrinterSettings& p = x.printer;
    p.pageLength = 12;
    p.printLeftMargin = 4;
    p.printRightMargin = 30;
    p.topMargin = 2;
    p.bottomMargin = 3;
  };
  layout(s);
  ASSERT_NO_FATAL_FAILURE(Open(records));
  const std::string source = Source();
  Print("2\r4\r");

  const std::string oneByOne = PrintedOneByOne(records, {2, 3, 4}, layout);
  ASSERT_NE(oneByOne, "");
  EXPECT_EQ(t.printer.printed(0), oneByOne);

  const std::string& first = t.keys.screens().front();
  EXPECT_EQ(DumpRow(first, 1), Padded("FROM FILE P[CARDS.fic] PRINT RECORDS: "));
  EXPECT_EQ(DumpRow(first, 2), Padded("Records in file P[CARDS.fic]:  5"));
  EXPECT_EQ(t.Row(1), Padded("FROM FILE P[CARDS.fic] PRINT RECORDS: 2 to 4"));
  EXPECT_EQ(t.Row(2), Padded("Printing record 4  "));
  // Nothing was written to the file.
  EXPECT_EQ(Source(), source);
}

TEST_F(PrintRangeTest, APrinterThatIsNotReadyStopsTheRangeAfterOneMessage) {
  ASSERT_NO_FATAL_FAILURE(Open(RangeTexts(5)));
  t.printer.SetReady(0, false);
  // One Enter for the one message: the records after the first are not sent.
  Print("1\r5\r\r");
  int waits = 0;
  for (const std::string& screen : t.keys.screens()) {
    if (DumpRow(screen, 22).find("Printer is not ready! ") == 0) ++waits;
  }
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(t.Row(2), Padded("Printing record 1  "));
}

TEST_F(PrintRangeTest, AFailedReadStopsThePrintWithAMessage) {
  // Printing 2 to 4 of ten: each record printed is one record read, and
  // the second fails.
  ASSERT_NO_FATAL_FAILURE(Open(RangeTexts(10)));
  const std::string source = Source();
  const std::string index = Index();
  t.files.FailAfter(FileOp::kRead, 1, FileError::kIo);
  // One Enter for each message.
  Print("2\r4\r\r\r");

  EXPECT_EQ(RowTwoWaits(t),
            (std::vector<std::string>{Padded("Error reading record: input/output error  " + kWait),
                                      Padded("Print stopped at record 3!  " + kWait)}));
  EXPECT_EQ(Source(), source);
  EXPECT_EQ(Index(), index);
  EXPECT_EQ(t.printer.printed(0), PrintedOneByOne(RangeTexts(10), {2}, [](Session&) {}));
}

}  // namespace
}  // namespace fich
