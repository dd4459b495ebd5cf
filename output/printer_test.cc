#include "output/printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "shell/start_up.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::Padded;
using testing::ProgramEnded;
using testing::TestSession;

const std::string kEsc = "\x1b";

std::string LineFeeds(int n) { return std::string(n, '\n'); }

class PrinterTest : public ::testing::Test {
 protected:
  PrinterTest() {
    InitialiseState(s);
    s.storage.slots[0].status = SlotStatus::kOpen;
    s.storage.slots[0].fileType = FileType::kTextCard;
    std::strcpy(s.storage.slots[0].fileName, "CARDS.FIC");
    t.keys.RecordScreens(true);
  }

  // Prints `text` as the record of slot 0, reading `keys` on the way.
  void Print(const std::string& text, const std::string& keys = "") {
    std::memset(s.storage.recordBuffer, 0, sizeof s.storage.recordBuffer);
    std::memcpy(s.storage.recordBuffer, text.data(), text.size());
    t.RunReadingEveryKey(keys, [](Session& s) { PrintRecord(s, 0); });
  }

  void Layout(int pageLength, int left, int right, int top, int bottom) {
    PrinterSettings& p = s.printer;
    p.pageLength = static_cast<int16_t>(pageLength);
    p.printLeftMargin = static_cast<int16_t>(left);
    p.printRightMargin = static_cast<int16_t>(right);
    p.topMargin = static_cast<int16_t>(top);
    p.bottomMargin = static_cast<int16_t>(bottom);
  }

  TestSession t;
  Session& s = t.session;
};

TEST_F(PrinterTest, LongRecordRunsOverPagesWithTheStartValues) {
  std::string text;
  std::string body[3];  // the text lines of each page
  for (int i = 1; i <= 120; ++i) {
    char line[8];
    std::snprintf(line, sizeof line, "L%03d", i);
    text += line;
    if (i < 120) text += "\r\n";
    body[(i - 1) / 54] += std::string(line) + "\n";
  }
  Print(text);
  // Lines 7-60 of each page: six blank lines at the head, six at the foot.
  const std::string foot = LineFeeds(6);
  const std::string head = LineFeeds(6);
  EXPECT_EQ(t.printer.printed(0), head + body[0] + foot + head + body[1] + foot + head + body[2]);
  EXPECT_EQ(s.printer.pageLine, 7 + 12);
  EXPECT_EQ(s.printer.atPageTop, YesNo::kNo);
}

TEST_F(PrinterTest, LineEndsBreaksAndMargins) {
  struct Case {
    const char* name;
    std::string text;
    int left, right;
    std::string printed;
  };
  const Case cases[] = {
      {"broken after RM - LM + 1", "abcdefghijklmnopqrstuvwxy", 1, 10,
       "abcdefghij\nklmnopqrst\nuvwxy\n"},
      {"left margin indents every line", "abcdefgh", 3, 6, "  abcd\n  efgh\n  "},
      {"consecutive line ends", "one\r\n\r\ntwo\r\r\rthree", 1, 80, "one\ntwo\nthree\n"},
      {"trailing CR", "one\r", 1, 80, "one\n\n"},
      {"trailing CR LF", "one\r\n", 1, 80, "one\n"},
      {"empty record", "", 1, 80, "\n"},
      {"line ends at 0 and 1", "\r\nab", 1, 80, "ab\n"},
      {"line end right after a hard break", "abcdefghijK\rX", 1, 10, "abcdefghij\nKX\n"},
      {"margin prefix skipped",
       "\x05\x01\x30"
       "ab\rcd",
       1, 80, "ab\ncd\n"},
      {"prefix positions count from 0", "\x05\x01\x30\rab", 1, 80, "\nab\n"},
      {"control bytes skipped, not counted",
       "ab\tc\x01"
       "d\x7f",
       1, 4, "abcd\n\x7f\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession t;
    Session& s = t.session;
    InitialiseState(s);
    s.storage.slots[0].fileType = FileType::kTextCard;
    s.printer.topMargin = 0;
    s.printer.printLeftMargin = static_cast<int16_t>(c.left);
    s.printer.printRightMargin = static_cast<int16_t>(c.right);
    std::memcpy(s.storage.recordBuffer, c.text.data(), c.text.size());
    PrintRecord(s, 0);
    EXPECT_EQ(t.printer.printed(0), c.printed);
  }
}

TEST_F(PrinterTest, EachEncodingPrintsWhatItsRecordsHold) {
  struct Case {
    const char* name;
    TextEncoding encoding;
    std::string text;
    int right;
    std::string printed;
  };
  const Case cases[] = {
      {"code page 437 leaves out its bytes above 127", TextEncoding::kCodePage437, "M\x81ller \xe1",
       80, "Mller \n"},
      {"UTF-8 prints its characters' bytes", TextEncoding::kUtf8,
       "M\xc3\xbcller \xce\xb1\xce\xb2 \xe6\x9d\xb1", 80,
       "M\xc3\xbcller \xce\xb1\xce\xb2 \xe6\x9d\xb1\n"},
      {"a line breaks after RM - LM + 1 characters, not bytes", TextEncoding::kUtf8,
       "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f", 3, "\xc3\xa4\xc3\xb6\xc3\xbc\n\xc3\x9f\n"},
      {"a wide character takes two columns and is never split", TextEncoding::kUtf8,
       "ab\xe6\x9d\xb1\xe4\xba\xac", 3, "ab\n\xe6\x9d\xb1\n\xe4\xba\xac\n"},
      {"a mark stays with its base", TextEncoding::kUtf8, "abe\xcc\x81x", 3, "abe\xcc\x81\nx\n"},
      {"controls and bytes that are no UTF-8 are left out", TextEncoding::kUtf8,
       "a\tb\xc2\x85\xff"
       "c",
       80, "abc\n"},
      {"a line end right after a hard break, in characters", TextEncoding::kUtf8, "abc\xc3\xa9\rX",
       3, "abc\n\xc3\xa9X\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession t;
    Session& s = t.session;
    InitialiseState(s);
    s.storage.slots[0].fileType = FileType::kTextCard;
    s.storage.slots[0].encoding = c.encoding;
    s.printer.topMargin = 0;
    s.printer.printLeftMargin = 1;
    s.printer.printRightMargin = static_cast<int16_t>(c.right);
    std::memcpy(s.storage.recordBuffer, c.text.data(), c.text.size());
    PrintRecord(s, 0);
    EXPECT_EQ(t.printer.printed(0), c.printed);
  }
}

TEST_F(PrinterTest, FormFeedEndsEachRecordsPage) {
  struct Case {
    char form;
    int pageLength, top, bottom;
    std::string printed;
  };
  const Case cases[] = {
      // The next record follows on the next line.
      {'N', 10, 2, 2,
       "\n\none\n"
       "two\n"},
      // Each record is fed to its page's end (line 10) and the next one
      // starts after the top margin.
      {'Y', 10, 2, 2, "\n\none\n" + LineFeeds(7) + "\n\ntwo\n" + LineFeeds(7)},
      // A record whose last line end already reached the next page feeds
      // no blank page.
      {'Y', 3, 1, 1,
       "\none\n\n"
       "\ntwo\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    TestSession t;
    Session& s = t.session;
    InitialiseState(s);
    s.storage.slots[0].fileType = FileType::kTextCard;
    s.printer.formFeed = static_cast<YesNo>(c.form);
    s.printer.pageLength = static_cast<int16_t>(c.pageLength);
    s.printer.topMargin = static_cast<int16_t>(c.top);
    s.printer.bottomMargin = static_cast<int16_t>(c.bottom);
    for (const char* text : {"one", "two"}) {
      std::strcpy(s.storage.recordBuffer, text);
      PrintRecord(s, 0);
    }
    EXPECT_EQ(t.printer.printed(0), c.printed);
  }
}

TEST_F(PrinterTest, NotReadyAbandonsTheRecord) {
  t.printer.SetReady(0, false);
  Print("one\rtwo", "x\r");
  EXPECT_EQ(t.ScreenRow(0, 22), Padded("Printer is not ready! Press <enter> to continue "));
  EXPECT_EQ(t.Row(22), std::string(80, ' '));
  // Stopped after the top margin, with no closing line end.
  EXPECT_EQ(s.printer.pageLine, 7);
  EXPECT_EQ(s.printer.atPageTop, YesNo::kNo);

  // With Form Y the page is still fed to its end.
  s.printer.formFeed = YesNo::kYes;
  Print("one", "\r");
  EXPECT_EQ(s.printer.pageLine, 67);
  EXPECT_EQ(s.printer.atPageTop, YesNo::kYes);
}

TEST_F(PrinterTest, NotReadyShowsWhyOnceAndFeedsNoNewJob) {
  // The device refuses the bytes and says why; with Form Y the page is fed
  // to its end after the refusal, which must not count as a second failed
  // job: one Enter ends it all.
  t.printer.SetReady(0, false);
  t.printer.SetJobFailure(0, "lp: Error - printer is out of paper");
  s.printer.formFeed = YesNo::kYes;
  Print("one", "\r");
  EXPECT_EQ(t.ScreenRow(0, 22), Padded("Printer is not ready! Press <enter> to continue "));
  EXPECT_EQ(t.ScreenRow(0, 23), Padded("lp: Error - printer is out of paper"));
  EXPECT_EQ(t.keys.screens().size(), 1u);
  EXPECT_EQ(t.Row(22), std::string(80, ' '));
  EXPECT_EQ(t.Row(23), std::string(80, ' '));
  EXPECT_EQ(s.printer.pageLine, 67);
}

TEST_F(PrinterTest, JobThatFailsAfterTakingEveryByteIsShownAtTheNextKeyWait) {
  // Every byte taken, the job fails when it ends (a print command's exit
  // status): the key wait after the print tells it, over the menu on rows
  // 22 and 23, and gives the rows and the cursor back before the key.
  t.printer.SetJobFailure(0, "lp: Error - no default destination");
  s.printer.topMargin = 0;
  Print("ab");
  EXPECT_EQ(t.printer.printed(0), "ab\n");
  SetCursor(s, 22, 0);
  WriteCells(s, 80, ' ', 0x20);
  PrintText(s, "Search  Print  Quit");
  SetCursor(s, 23, 0);
  PrintText(s, "Continue search ");
  SetCursor(s, 22, 8);
  const std::string before = DumpScreen(s.screen);
  // Keys other than Enter are taken by the message's wait.
  t.keys.Add("x\rq");
  EXPECT_EQ(GetKey(s), 'q');
  ASSERT_EQ(t.keys.screens().size(), 3u);
  EXPECT_EQ(t.ScreenRow(0, 22), Padded("Printer is not ready! Press <enter> to continue "));
  EXPECT_EQ(t.ScreenRow(0, 23), Padded("lp: Error - no default destination"));
  EXPECT_EQ(t.keys.screens()[2], before);

  // Told once: the next key wait shows nothing.
  t.keys.Add("z");
  EXPECT_EQ(GetKey(s), 'z');
  EXPECT_EQ(t.keys.screens()[3], before);
}

TEST_F(PrinterTest, TextFilesAreRefused) {
  s.storage.slots[0].fileType = FileType::kTextFile;
  Print("one", "\r");
  EXPECT_EQ(t.ScreenRow(0, 22),
            Padded("You cannot print non-Fich files!  Press <enter> to continue "));
  EXPECT_EQ(t.printer.printed(0), "");
  EXPECT_EQ(s.printer.atPageTop, YesNo::kYes);
}

TEST_F(PrinterTest, FormShowsTheValuesAndLeavingResetsThePage) {
  s.printer.pageLine = 30;
  s.printer.atPageTop = YesNo::kNo;
  t.RunReadingEveryKey(kEsc, [](Session& s) { SetPrinterParameters(s); });
  EXPECT_EQ(t.ScreenRow(0, 1),
            "Printer: 1    Page len: 66   LM:  1   RM: 80   TM:   6  BM:   6  Form (Y/N): N  ");
  EXPECT_EQ(s.printer.printerPort, 0);
  EXPECT_EQ(s.printer.pageLine, 1);
  EXPECT_EQ(s.printer.atPageTop, YesNo::kYes);
}

TEST_F(PrinterTest, FormRefusesValuesOutOfRange) {
  // RM equal to LM and BM beyond page length - TM are asked again; Esc at
  // Form goes back to BM.
  t.RunReadingEveryKey("\r\r 10\r 10\r 11\r 60\r  7\r  6\r" + kEsc + "\rn",
                       [](Session& s) { SetPrinterParameters(s); });
  const PrinterSettings& p = s.printer;
  EXPECT_EQ(p.printLeftMargin, 10);
  EXPECT_EQ(p.printRightMargin, 11);
  EXPECT_EQ(p.topMargin, 60);
  EXPECT_EQ(p.bottomMargin, 6);
  EXPECT_EQ(p.formFeed, YesNo::kNo);
  EXPECT_EQ(t.Row(1),
            "Printer: 1    Page len: 66   LM: 10   RM: 11   TM:  60  BM:   6  Form (Y/N): N  ");
}

TEST_F(PrinterTest, PageLengthZeroCannotBeLeftForward) {
  // No top margin fits a page of length 0: TM is asked until Esc goes back
  // (a refused entry is replaced by the stored value), up to Page len.
  t.RunReadingEveryKey("\r  0\r\r\r\r  0\r" + kEsc + kEsc + kEsc + " 30\r\r\r\r\ry",
                       [](Session& s) { SetPrinterParameters(s); });
  const PrinterSettings& p = s.printer;
  EXPECT_EQ(p.pageLength, 30);
  EXPECT_EQ(p.topMargin, 6);
  EXPECT_EQ(p.formFeed, YesNo::kYes);
  EXPECT_EQ(t.Row(1),
            "Printer: 1    Page len: 30   LM:  1   RM: 80   TM:   6  BM:   6  Form (Y/N): N  ");
}

TEST_F(PrinterTest, PrinterNumberChoosesThePort) {
  // Printer 2 prints on the second port.
  t.RunReadingEveryKey("2\r" + kEsc + kEsc, [](Session& s) { SetPrinterParameters(s); });
  EXPECT_EQ(s.printer.printerPort, 1);
  s.printer.topMargin = 0;
  Print("ab");
  EXPECT_EQ(t.printer.printed(1), "ab\n");
  EXPECT_EQ(t.printer.printed(0), "");

  // 3 is out of range; printer 0 is no port and never ready.
  t.RunReadingEveryKey("3\r0\r" + kEsc + kEsc, [](Session& s) { SetPrinterParameters(s); });
  EXPECT_EQ(s.printer.printerNumber, 0);
  EXPECT_EQ(s.printer.printerPort, -1);
  const size_t read = t.keys.screens().size();
  Print("ab", "\r");
  EXPECT_EQ(t.ScreenRow(read, 22).substr(0, 22), "Printer is not ready! ");
}

}  // namespace
}  // namespace fich
