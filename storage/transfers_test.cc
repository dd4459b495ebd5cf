/*
 * Runs the transfer commands on scripted keys over small card files, then compares records, index
 * and screen rows with the expected ones. Between files, P and S in a script pick slots 0 and 1,
 * then come the first record, the last and the target, each number ended by Enter; within a file
 * the script starts at the range. Each case has a Bench of its own, so nothing carries over. Later
 * tests settle when two slots count as one file, and that a refused transfer changes neither file.
 */
#include "storage/transfers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "testing/card_files.h"
#include "testing/test_session.h"
#include "testing/transfer_bench.h"

namespace fich {
namespace {

using testing::AtWaits;
using testing::DumpRow;
using testing::FileOp;
using testing::kP;
using testing::kS;
using testing::MapOf;
using testing::OpenNewCardFile;
using testing::Padded;
using Bench = testing::TransferBench;

// Copies P's records 2 to 4 into S, which has five. A target of 10 is brought back to 6, the first
// record past the end, so the copies become 6 to 8; a target of 2 replaces 2 to 4 and leaves 1 and
// 5.
TEST(TransfersTest, CopyBetweenFilesAppendsOrOverwrites) {
  struct Case {
    const char* name;
    const char* at;
    std::vector<std::string> records;  // of S afterwards
  };
  const Case cases[] = {
      {"past the end appends",
       "10\r",
       {"salt one", "sage two", "savory three", "sorrel four", "sumac five", "banana two",
        "cherry three", "damson four"}},
      {"within overwrites",
       "2\r",
       {"salt one", "banana two", "cherry three", "damson four", "sumac five"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(b.Open(kP, kS));
    b.Run(std::string("PS2\r4\r") + c.at,
          [](Session& x) { TransferBetweenFiles(x, TransferOperation::kCopy); });
    EXPECT_EQ(b.Records("S.fic"), c.records);
    EXPECT_EQ(b.Records("P.fic"), kP);
    // The index holds exactly the map of the records as they now stand.
    EXPECT_EQ(b.t.files.FileContents("S.map"), MapOf("S.fic", 100, c.records));
    // No row here means that no message held the transfer up for an Enter.
    EXPECT_TRUE(b.WaitRows().empty());
  }
}

TEST(TransfersTest, TheRowsOfACopyBetweenFiles) {
  Bench b;
  ASSERT_NO_FATAL_FAILURE(b.Open(kP, kS));
  b.Run("PS2\r4\r10\r", [](Session& x) { TransferBetweenFiles(x, TransferOperation::kCopy); });
  // A screen at each key: the two menus, "2", Enter, "4", Enter, "1" ...
  const std::vector<std::string>& screens = b.t.keys.screens();
  // The script has nine bytes, and a screen is kept as each is read, before the key acts. So
  // screens[2] shows the prompt for the first record, and screens[6], at the 1 of 10, the prompt
  // for the target.
  ASSERT_EQ(screens.size(), 9u);
  EXPECT_EQ(DumpRow(screens[2], 1), Padded("FROM P[P.fic] COPY:"));
  EXPECT_EQ(DumpRow(screens[2], 2).substr(0, 28), "Records in file P[P.fic]:  5");
  EXPECT_EQ(DumpRow(screens[6], 1), Padded("FROM P[P.fic] COPY: 2 to 4 TO S[S.fic] AT"));
  EXPECT_EQ(DumpRow(screens[6], 2).substr(0, 28), "Records in file S[S.fic]:  5");
  EXPECT_EQ(b.t.Row(1), Padded("FROM P[P.fic] COPY: 2 to 4 TO S[S.fic] AT  6"));
  // Row 2 keeps the last progress text: record 4 is the third of the range, so it goes to 6 + 2 =
  // 8.
  EXPECT_EQ(b.t.Row(2), Padded("Copying record 4  to record 8"));
}

// A move empties only the source records that the target range does not cover. Moving 1-3 to 2
// writes 2 to 4, so record 1 alone is emptied; moving 1-2 to 1 covers its whole source and changes
// nothing. Target 99 becomes 7 in a file of six.
TEST(TransfersTest, TransfersWithinAFile) {
  struct Case {
    const char* name;
    char operation;
    const char* keys;
    std::vector<std::string> records;  // afterwards
  };
  const std::vector<std::string> six = {"one", "two", "three", "four", "five", "six"};
  const Case cases[] = {
      {"move 1-2 to 5", 'M', "1\r2\r5\r", {"", "", "three", "four", "one", "two"}},
      // The target lies ahead within the range: copied from the end back.
      {"move 1-3 to 2", 'M', "1\r3\r2\r", {"", "one", "two", "three", "five", "six"}},
      {"move 2-4 to 1", 'M', "2\r4\r1\r", {"two", "three", "four", "", "five", "six"}},
      {"move 1-2 to 1", 'M', "1\r2\r1\r", six},
      {"move 5-6 to the end",
       'M',
       "5\r6\r99\r",
       {"one", "two", "three", "four", "", "", "five", "six"}},
      {"copy 1-3 to 2", 'C', "1\r3\r2\r", {"one", "one", "two", "three", "five", "six"}},
      {"copy 2-4 to 1", 'C', "2\r4\r1\r", {"two", "three", "four", "four", "five", "six"}},
      {"from 5 to 3 moves nothing", 'M', "5\r3\r1\r", six},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(b.Open(six));
    b.Run(c.keys, [&](Session& x) {
      // The letters C and M are the enumerators' own values, so the cast gives kCopy or kMove.
      TransferWithinFile(x, static_cast<TransferOperation>(c.operation), 0);
    });
    EXPECT_EQ(b.Records("P.fic"), c.records);
    EXPECT_EQ(b.t.files.FileContents("P.map"), MapOf("P.fic", 100, c.records));
    EXPECT_EQ(b.t.Row(1).substr(0, 27),
              c.operation == 'M' ? "WITHIN FILE P[P.fic] MOVE R" : "WITHIN FILE P[P.fic] COPY R");
    EXPECT_TRUE(b.WaitRows().empty());
  }
}

// Opens in slot 1 the file of slot 0 again under the name `name`, which
// must reach it.
void OpenAgainAs(Bench& b, const char* name) {
  FileSlot& again = b.s.storage.slots[1];
  // The copy brings over the record length, type and status; the name and both handles are then
  // replaced, so that slot 1 reaches the file through handles of its own.
  again = b.s.storage.slots[0];
  std::strcpy(again.fileName, name);
  again.sourceHandle = b.t.files.Open(name);
  char index[16];
  MakeIndexFileName(name, index);
  again.indexHandle = b.t.files.Open(index);
  ASSERT_NE(again.sourceHandle, kNoHandle);
  ASSERT_NE(again.indexHandle, kNoHandle);
  ShowFilesLine(b.s);
}

// Crosses each way of reaching P.fic with a move in either direction. The records must come out as
// from a transfer within one file: 1-3 to 2 empties just record 1, and 2-4 to 1 just record 4.
TEST(TransfersTest, OneFileInTwoSlotsIsATransferWithinIt) {
  struct Move {
    const char* name;
    const char* keys;
    std::vector<std::string> records;
  };
  const Move moves[] = {
      // As two files this would read records 2 and 3 after overwriting them
      // and empty the records moved to.
      {"move ahead", "PS1\r3\r2\r", {"", "one", "two", "three", "five", "six"}},
      // As two files this would empty the record just moved to 2.
      {"move back", "PS2\r4\r1\r", {"two", "three", "four", "", "five", "six"}},
  };
  // How the second name reaches P.fic (with P.map).
  struct Reach {
    const char* name;
    const char* as;
    bool link;
    bool fileNumbers;  // whether the host gives file numbers
  };
  const Reach reaches[] = {
      {"its name in other letters", "p.FIC", false, true},
      {"a link", "LINK.fic", true, true},
      {"a link on another drive", "b:LINK.fic", true, true},
      {"its name on another drive", "b:P.fic", true, true},
      // Without file numbers the names decide.
      {"its name in other letters, no file numbers", "p.FIC", false, false},
  };
  for (const Reach& r : reaches) {
    for (const Move& m : moves) {
      SCOPED_TRACE(std::string(r.name) + ", " + m.name);
      Bench b;
      ASSERT_NO_FATAL_FAILURE(b.Open({"one", "two", "three", "four", "five", "six"}));
      b.t.files.SetFileNumbers(r.fileNumbers);
      // The index needs a link as well, since OpenAgainAs opens the index name made from the
      // second name. The name in other letters gets no link and must open P.fic by itself.
      if (r.link) {
        char index[16];
        MakeIndexFileName(r.as, index);
        ASSERT_TRUE(b.t.files.LinkFile(r.as, "P.fic"));
        ASSERT_TRUE(b.t.files.LinkFile(index, "P.map"));
      }
      ASSERT_NO_FATAL_FAILURE(OpenAgainAs(b, r.as));
      b.Run(m.keys, [](Session& x) { TransferBetweenFiles(x, TransferOperation::kMove); });
      EXPECT_EQ(b.Records("P.fic"), m.records);
      EXPECT_EQ(b.t.files.FileContents("P.map"), MapOf("P.fic", 100, m.records));
      EXPECT_TRUE(b.WaitRows().empty());
    }
  }
}

// The counterpart of the test above: a shared name, time or content does not make two files one.
// The same keys now empty all of records 1 to 3 in P.fic, where a transfer within one file would
// empty only record 1.
TEST(TransfersTest, TwoFilesAlikeAreTwoFiles) {
  struct Case {
    const char* name;
    const char* second;
    bool sameTime;  // the second keeps the first's time, as cp -p does
  };
  const Case cases[] = {
      {"one name on two drives", "b:P.fic", false},
      {"a copy with its time on another drive", "b:P.fic", true},
      {"a copy with its time under another name", "Q.fic", true},
  };
  const std::vector<std::string> six = {"one", "two", "three", "four", "five", "six"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 0, "P.fic", 100, six));
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 1, c.second, 100, six));
    if (c.sameTime) b.t.files.CopyModifiedTime(c.second, "P.fic");
    ShowFilesLine(b.s);
    b.Run("PS1\r3\r2\r", [](Session& x) { TransferBetweenFiles(x, TransferOperation::kMove); });
    EXPECT_EQ(b.Records("P.fic"), (std::vector<std::string>{"", "", "", "four", "five", "six"}));
    EXPECT_EQ(b.Records(c.second),
              (std::vector<std::string>{"one", "one", "two", "three", "five", "six"}));
  }
}

// Each script must leave P.fic and S.fic byte for byte as they were. Most refusals come right
// after the two menu letters; the identity check fails only once range and target are typed, so
// its script has one more Enter for the message.
TEST(TransfersTest, TransfersRefused) {
  struct Case {
    const char* name;
    char operation;
    // Changes the opened slots, or sets a file call to fail, before the command runs; a plain
    // function pointer is enough because the lambdas capture nothing.
    void (*arrange)(Bench&);
    const char* keys;
    std::vector<std::string> messages;  // row 2 at each Enter wait
  };
  const Case cases[] = {
      {"to a text file",
       'C',
       [](Bench& b) { b.OpenText(1, "NOTES.TXT", "some text\r\n", 1, 13); },
       "PS\r\x1b",
       {"You cannot transfer records to a non Fich file!  "}},
      {"to the same slot",
       'M',
       [](Bench&) {},
       "PP\r\x1b",
       {"Source and Destination files cannot be the same!  "}},
      {"from a data card file",
       'C',
       [](Bench& b) { b.s.storage.slots[0].fileType = FileType::kDataCard; },
       "PS\r",
       {"Records of this file cannot be transferred!  "}},
      {"to a read-only file",
       'C',
       [](Bench& b) { b.s.storage.slots[1].readOnly = true; },
       "PS\r",
       {"File is read only!  "}},
      {"a move from a read-only file",
       'M',
       [](Bench& b) { b.s.storage.slots[0].readOnly = true; },
       "PS\r",
       {"File is read only!  "}},
      {"whether the two are one file cannot be learnt",
       'M',
       [](Bench& b) { b.t.files.FailAfter(FileOp::kIdentify, 0, FileError::kIo); },
       "PS1\r2\r3\r\r",
       {"Error reading source file: input/output error  "}},
      {"Esc at the target asks the range again", 'C', [](Bench&) {}, "PS1\r2\r\x1b\x1b", {}},
      {"Esc at the to menu asks the from menu again", 'C', [](Bench&) {}, "P\x1b\x1b", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(b.Open(kP, kS));
    c.arrange(b);
    ShowFilesLine(b.s);
    const std::string p = b.t.files.FileContents("P.fic");
    const std::string second = b.t.files.FileContents("S.fic");
    b.Run(c.keys, [&](Session& x) {
      TransferBetweenFiles(x, static_cast<TransferOperation>(c.operation));
    });
    // An empty list expects that no message waited for Enter, as in the two Esc cases.
    EXPECT_EQ(b.WaitRows(), AtWaits(c.messages));
    EXPECT_EQ(b.t.files.FileContents("P.fic"), p);
    EXPECT_EQ(b.t.files.FileContents("S.fic"), second);
  }
}

}  // namespace
}  // namespace fich
