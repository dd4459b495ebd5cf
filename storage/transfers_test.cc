#include "storage/transfers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::DumpRow;
using testing::FileOp;
using testing::OpenNewCardFile;
using testing::Padded;
using testing::TestSession;

const char kEsc[] = "\x1b";
const char kWait[] = "Press <enter> to continue ";

// Five records of P and of S, each telling its file and number.
const std::vector<std::string> kP = {"apple one", "banana two", "cherry three", "damson four",
                                     "elder five"};
const std::vector<std::string> kS = {"salt one", "sage two", "savory three", "sorrel four",
                                     "sumac five"};

// The record texts of a card file's bytes, each up to its first zero
// byte.
std::vector<std::string> RecordsOf(const std::string& bytes, int length) {
  std::vector<std::string> records;
  for (size_t at = 256; at + length <= bytes.size(); at += length) {
    std::string record = bytes.substr(at, length);
    records.push_back(record.substr(0, record.find('\0')));
  }
  return records;
}

// The index a card file `name` of `length`-byte records gets when
// `records` are stored in it one by one: the map of those records.
std::string MapOf(const char* name, int length, const std::vector<std::string>& records) {
  TestSession fresh;
  InitialiseState(fresh.session);
  OpenNewCardFile(fresh.session, 0, name, length, records);
  std::string index = name;
  index.replace(index.find('.'), std::string::npos, ".map");
  return fresh.files.FileContents(index);
}

// A session with the card files of a transfer, and what it showed.
struct Bench {
  Bench() {
    InitialiseState(s);
    ResetWindows(s);
    t.keys.RecordScreens(true);
  }

  // P.fic in slot 0 and, when `second` is not empty, S.fic in slot 1.
  void Open(const std::vector<std::string>& first, const std::vector<std::string>& second = {},
            int firstLength = 100, int secondLength = 100) {
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "P.fic", firstLength, first));
    if (!second.empty()) {
      ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 1, "S.fic", secondLength, second));
    }
    ShowFilesLine(s);
  }

  // Slot `slot` holds the text file `name` of `kind` with `bytes`.
  void OpenText(int slot, const char* name, const std::string& bytes, int kind, int blockEnd) {
    files->PutFile(name, bytes);
    FileSlot& f = s.storage.slots[slot];
    std::strcpy(f.fileName, name);
    f.status = 'O';
    f.fileType = 'F';
    f.textKind = static_cast<int16_t>(kind);
    f.blockEnd = static_cast<int16_t>(blockEnd);
    f.recordLength = 256;
    f.recordBase = 0;
    f.sourceHandle = files->Open(name);
    ShowFilesLine(s);
  }

  // Makes the session work on `other` instead of the test session's files.
  void UseFiles(testing::MemoryFileServices& other) {
    files = &other;
    s.dev.files = &other;
  }

  std::vector<std::string> Records(const char* name, int length = 100) const {
    return RecordsOf(files->FileContents(name), length);
  }

  // Row 2 of the screen at each Enter wait.
  std::vector<std::string> WaitRows() const {
    std::vector<std::string> rows;
    for (const std::string& screen : t.keys.screens()) {
      std::string row = DumpRow(screen, 2);
      if (row.find(kWait) != std::string::npos) rows.push_back(row);
    }
    return rows;
  }

  // Runs `body` on `keys`, which it must read to the last.
  template <typename Body>
  void Run(const std::string& keys, Body body) {
    t.RunReadingEveryKey(keys, body);
  }

  TestSession t;
  Session& s = t.session;
  testing::MemoryFileServices* files = &t.files;
};

// `messages`, each as row 2 shows it at its Enter wait.
std::vector<std::string> AtWaits(const std::vector<std::string>& messages) {
  std::vector<std::string> rows;
  for (const std::string& m : messages) rows.push_back(Padded(m + kWait));
  return rows;
}

TEST(RecordRangeTest, RangeFieldsReadWholeNumbers) {
  struct Case {
    const char* name;
    char which;
    const char* keys;
    int32_t first;  // rangeFrom or rangeAt
    int32_t last;   // rangeTo
    const char* shown;
  };
  const Case cases[] = {
      {"a range", 'S', "2\r4\r", 2, 4, "2 to 4"},
      {"0 and letters asked again", 'S', "0\rab\r2\r0\rx\r3\r", 2, 3, "2 to 3"},
      {"leading blanks and zeros", 'S', "  003\r0005 \r", 3, 5, "3 to 5"},
      // Six digits of it would be 123456 and touch other records.
      {"seven digits asked again", 'S', "1234567\r1\r1234567\r2\r", 1, 2, "1 to 2"},
      {"a to past the end is the last", 'S', "2\r999999\r", 2, 5, "2 to 5"},
      {"from above to", 'S', "5\r3\r", 5, 3, "5 to 3"},
      {"Esc at to asks from again", 'S',
       "4\r\x1b"
       "1\r2\r",
       1, 2, "1 to 2"},
      {"a target", 'D', "3\r", 3, 0, "3"},
      {"a target past the end appends", 'D', "9\r", 6, 0, "6"},
      {"a target of 0 or seven digits asked again", 'D', "0\r1234567\r5\r", 5, 0, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(b.Open(kP));
    b.s.storage.rangeTo = 0;
    SetCursor(b.s, 1, 10);
    int code = 0;
    b.Run(c.keys, [&](Session& x) { code = PromptRecordRange(x, c.which, 0); });
    EXPECT_EQ(code, 13);
    if (c.which == 'S') {
      EXPECT_EQ(b.s.storage.rangeFrom, c.first);
      EXPECT_EQ(b.s.storage.rangeTo, c.last);
    } else {
      EXPECT_EQ(b.s.storage.rangeAt, c.first);
    }
    EXPECT_EQ(b.t.Row(1), Padded(std::string(10, ' ') + c.shown));
  }
}

TEST(RecordRangeTest, RangeFieldsTakeTheDigitsOfTheFilesCount) {
  // A million (empty) records of 32 bytes: the last one and the append
  // position after it have seven digits; eight are asked again.
  constexpr int32_t kCount = 1000000;
  struct Case {
    const char* name;
    char which;
    const char* keys;
    int32_t first;  // rangeFrom or rangeAt
    int32_t last;   // rangeTo
    const char* shown;
  };
  const Case cases[] = {
      {"the last records", 'S', "999999\r1000000\r", 999999, kCount, "999999 to 1000000"},
      {"a to past the end is the last", 'S', "1000000\r9999999\r", kCount, kCount,
       "1000000 to 1000000"},
      {"eight digits asked again", 'S', "10000000\r1\r12345678\r2\r", 1, 2, "1 to 2"},
      {"the append position", 'D', "1000001\r", kCount + 1, 0, "1000001"},
      {"a target past the end appends", 'D', "9999999\r", kCount + 1, 0, "1000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(b.Open({}, {}, 32));
    b.files->PutFile("P.fic", b.files->FileContents("P.fic") + std::string(kCount * 32, '\0'));
    SetCursor(b.s, 1, 10);
    int code = 0;
    b.Run(c.keys, [&](Session& x) { code = PromptRecordRange(x, c.which, 0); });
    EXPECT_EQ(code, 13);
    if (c.which == 'S') {
      EXPECT_EQ(b.s.storage.rangeFrom, c.first);
      EXPECT_EQ(b.s.storage.rangeTo, c.last);
    } else {
      EXPECT_EQ(b.s.storage.rangeAt, c.first);
    }
    EXPECT_EQ(b.t.Row(1), Padded(std::string(10, ' ') + c.shown));
  }
}

TEST(RecordRangeTest, AFirstRecordPastTheEndIsNotPresent) {
  Bench b;
  ASSERT_NO_FATAL_FAILURE(b.Open(kP));
  ShowRecordCount(b.s, 2, 0, 0);
  SetCursor(b.s, 1, 0);
  b.Run("6\r\r2\r3\r", [](Session& x) { PromptRecordRange(x, 'S', 0); });
  EXPECT_EQ(b.WaitRows(), AtWaits({"Record not present in file!  "}));
  EXPECT_EQ(b.s.storage.rangeFrom, 2);
  EXPECT_EQ(b.s.storage.rangeTo, 3);
  EXPECT_EQ(b.t.Row(2, 0, 31), "Records in file P[P.fic]:  5   ");

  // Esc at the from field gives 27 and leaves the range as it was.
  SetCursor(b.s, 1, 0);
  int code = 0;
  b.Run(kEsc, [&](Session& x) { code = PromptRecordRange(x, 'S', 0); });
  EXPECT_EQ(code, 27);
  EXPECT_EQ(b.s.storage.rangeFrom, 2);
}

TEST(RecordRangeTest, CopyBetweenFilesAppendsOrOverwrites) {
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
    b.Run(std::string("PS2\r4\r") + c.at, [](Session& x) { TransferBetweenFiles(x, 'C'); });
    EXPECT_EQ(b.Records("S.fic"), c.records);
    EXPECT_EQ(b.Records("P.fic"), kP);
    // The index holds exactly the map of the records as they now stand.
    EXPECT_EQ(b.t.files.FileContents("S.map"), MapOf("S.fic", 100, c.records));
    EXPECT_TRUE(b.WaitRows().empty());
  }
}

TEST(RecordRangeTest, TheRowsOfACopyBetweenFiles) {
  Bench b;
  ASSERT_NO_FATAL_FAILURE(b.Open(kP, kS));
  b.Run("PS2\r4\r10\r", [](Session& x) { TransferBetweenFiles(x, 'C'); });
  // A screen at each key: the two menus, "2", Enter, "4", Enter, "1" ...
  const std::vector<std::string>& screens = b.t.keys.screens();
  ASSERT_EQ(screens.size(), 9u);
  EXPECT_EQ(DumpRow(screens[2], 1), Padded("FROM P[P.fic] COPY:"));
  EXPECT_EQ(DumpRow(screens[2], 2).substr(0, 28), "Records in file P[P.fic]:  5");
  EXPECT_EQ(DumpRow(screens[6], 1), Padded("FROM P[P.fic] COPY: 2 to 4 TO S[S.fic] AT"));
  EXPECT_EQ(DumpRow(screens[6], 2).substr(0, 28), "Records in file S[S.fic]:  5");
  EXPECT_EQ(b.t.Row(1), Padded("FROM P[P.fic] COPY: 2 to 4 TO S[S.fic] AT  6"));
  EXPECT_EQ(b.t.Row(2), Padded("Copying record 4  to record 8"));
}

TEST(RecordRangeTest, TransfersWithinAFile) {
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
    b.Run(c.keys, [&](Session& x) { TransferWithinFile(x, c.operation, 0); });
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

TEST(RecordRangeTest, OneFileInTwoSlotsIsATransferWithinIt) {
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
      if (r.link) {
        char index[16];
        MakeIndexFileName(r.as, index);
        ASSERT_TRUE(b.t.files.LinkFile(r.as, "P.fic"));
        ASSERT_TRUE(b.t.files.LinkFile(index, "P.map"));
      }
      ASSERT_NO_FATAL_FAILURE(OpenAgainAs(b, r.as));
      b.Run(m.keys, [](Session& x) { TransferBetweenFiles(x, 'M'); });
      EXPECT_EQ(b.Records("P.fic"), m.records);
      EXPECT_EQ(b.t.files.FileContents("P.map"), MapOf("P.fic", 100, m.records));
      EXPECT_TRUE(b.WaitRows().empty());
    }
  }
}

TEST(RecordRangeTest, TwoFilesAlikeAreTwoFiles) {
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
    b.Run("PS1\r3\r2\r", [](Session& x) { TransferBetweenFiles(x, 'M'); });
    EXPECT_EQ(b.Records("P.fic"), (std::vector<std::string>{"", "", "", "four", "five", "six"}));
    EXPECT_EQ(b.Records(c.second),
              (std::vector<std::string>{"one", "one", "two", "three", "five", "six"}));
  }
}

TEST(RecordRangeTest, TransfersRefused) {
  struct Case {
    const char* name;
    char operation;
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
       [](Bench& b) { b.s.storage.slots[0].fileType = 'D'; },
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
    b.Run(c.keys, [&](Session& x) { TransferBetweenFiles(x, c.operation); });
    EXPECT_EQ(b.WaitRows(), AtWaits(c.messages));
    EXPECT_EQ(b.t.files.FileContents("P.fic"), p);
    EXPECT_EQ(b.t.files.FileContents("S.fic"), second);
  }
}

TEST(RecordRangeTest, RecordsTooLongForTheDestination) {
  const std::string longText = std::string(40, 'a') + " tail";
  const std::vector<std::string> first = {"short one", longText, "short three"};
  struct Case {
    const char* name;
    char operation;
    std::vector<std::string> source;  // P afterwards
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"a copy cuts and tells", 'C', first, {"Records cut short: 1  "}},
      {"a move keeps the source of a cut record",
       'M',
       {"", longText, ""},
       {"Records cut short and kept in source: 1  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(b.Open(first, {"s"}, 100, 32));
    b.Run(std::string("PS1\r3\r2\r") + std::string(c.messages.size(), '\r'),
          [&](Session& x) { TransferBetweenFiles(x, c.operation); });
    const std::vector<std::string> target = {"s", "short one", longText.substr(0, 32),
                                             "short three"};
    EXPECT_EQ(b.Records("S.fic", 32), target);
    EXPECT_EQ(b.t.files.FileContents("S.map"), MapOf("S.fic", 32, target));
    EXPECT_EQ(b.Records("P.fic"), c.source);
    EXPECT_EQ(b.t.files.FileContents("P.map"), MapOf("P.fic", 100, c.source));
    EXPECT_EQ(b.WaitRows(), AtWaits(c.messages));
  }
}

// File services with faults bound to places in a file, as a failing disk
// has them, so that they strike the same record however the transfers are
// grouped: the file `limited` cannot grow past `limit` bytes (a write
// reaching past it stores what fits and fails as a short write, or as disk
// full when nothing fits), and a write covering byte `badByte` of `bad`
// fails with disk full, changing nothing, or with `dropping` is lost while
// reported done.
class FaultyFiles : public testing::MemoryFileServices {
 public:
  int64_t Seek(FileHandle h, int64_t offset, SeekOrigin origin) override {
    const int64_t at = MemoryFileServices::Seek(h, offset, origin);
    if (at >= 0) position_[h] = at;
    return at;
  }
  int64_t Read(FileHandle h, void* buffer, int64_t count) override {
    const int64_t got = MemoryFileServices::Read(h, buffer, count);
    if (got > 0) position_[h] += got;
    return got;
  }
  int64_t Write(FileHandle h, const void* buffer, int64_t count) override {
    const int64_t at = position_[h];
    if (HandleName(h) == bad && at <= badByte && badByte < at + count) {
      if (dropping) {
        position_[h] = at + count;
        return count;
      }
      FailAfter(FileOp::kWrite, 0, FileError::kNoSpace);
    } else if (HandleName(h) == limited && at + count > limit) {
      if (limit > at) {
        ShortWriteAfter(0, limit - at);
      } else {
        FailAfter(FileOp::kWrite, 0, FileError::kNoSpace);
      }
    }
    const int64_t wrote = MemoryFileServices::Write(h, buffer, count);
    if (wrote > 0) position_[h] = at + wrote;
    return wrote;
  }

  std::string limited;
  int64_t limit = 0;
  std::string bad;
  int64_t badByte = -1;
  bool dropping = false;

 private:
  std::map<FileHandle, int64_t> position_;
};

// A card file S.fic of `length`-byte records in slot 1 of `s` holding
// `kept` records, whose map still has the bits of `stale` more records
// that were cut off the file.
void OpenWornCardFile(Session& s, int length, const std::vector<std::string>& kept, int stale) {
  std::vector<std::string> all = kept;
  for (int n = 1; n <= stale; ++n) all.push_back("gone record " + std::to_string(n));
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 1, "S.fic", length, all));
  const FileSlot& f = s.storage.slots[1];
  ASSERT_TRUE(s.dev.files->Truncate(f.sourceHandle,
                                    RecordPosition(f, static_cast<int32_t>(kept.size()) + 1)));
}

TEST(RecordRangeTest, FailuresStopATransferAndKeepEveryRecord) {
  // P 1-3 go to S 15-17; S holds 14 records, and its map the bits of 6
  // more cut off, so that the target of record 2 has a map sector of its
  // own. Each fault strikes record 2 or its target.
  using testing::MemoryFileServices;
  constexpr int64_t kRecord2 = 256 + 100 + 50;        // in P.fic
  constexpr int64_t kTarget2 = 256 + 100 * 15 + 50;   // record 16 in S.fic
  constexpr int64_t kTarget2Sector = 512 + 512 + 20;  // in S.map
  struct Case {
    const char* name;
    char operation;
    void (*arrange)(FaultyFiles&);
    std::vector<std::string> messages;
    int emptied;  // how many of P's records end empty
    int copied;   // how many targets hold their copies (a target written
                  // before its map failed among them)
  };
  const Case cases[] = {
      {"source read",
       'M',
       [](FaultyFiles& f) { f.FailReadsOfByte("P.fic", kRecord2, FileError::kIo); },
       {"Error reading record: input/output error  ", "Move stopped at record 2: none emptied!  "},
       0,
       1},
      {"target write",
       'M',
       [](FaultyFiles& f) {
         f.limited = "S.fic";
         f.limit = 256 + 100 * 15;
       },
       // The append that failed leaves the record's map bits unsure.
       {"Error writing record: disk full  ", "Move stopped at record 2: none emptied!  ",
        "Index of S[S.fic] must be built again!  "},
       0,
       1},
      {"short target write",
       'M',
       [](FaultyFiles& f) {
         f.limited = "S.fic";
         f.limit = 256 + 100 * 15 + 10;
       },
       {"Error writing record: incomplete write  ", "Move stopped at record 2: none emptied!  ",
        "Index of S[S.fic] must be built again!  "},
       0,
       1},
      {"target map read",
       'M',
       [](FaultyFiles& f) { f.FailReadsOfByte("S.map", kTarget2Sector, FileError::kIo); },
       {"Error reading index file: input/output error  ",
        "Move stopped at record 2: none emptied!  ", "Index of S[S.fic] must be built again!  "},
       0,
       2},
      {"target map write",
       'M',
       [](FaultyFiles& f) {
         f.bad = "S.map";
         f.badByte = kTarget2Sector;
       },
       // The run's sectors cannot be written back either: it stops there,
       // writing nothing more.
       {"Error writing index file: disk full  ", "Move stopped at record 1: none emptied!  ",
        "Index of S[S.fic] must be built again!  "},
       0,
       0},
      {"read back",
       'M',
       [](FaultyFiles& f) { f.FailReadsOfByte("S.fic", kTarget2, FileError::kIo); },
       {"Error reading record: input/output error  ", "Move stopped at record 2: none emptied!  "},
       0,
       2},
      {"targets put on disk",
       'M',
       // The first sync puts the target index header's mark on disk.
       [](FaultyFiles& f) { f.FailAfter(FileOp::kFlush, 1, FileError::kIo); },
       {"Error saving to disk: input/output error  ", "Move stopped: no record was emptied!  ",
        "Index of S[S.fic] must be built again!  "},
       0,
       3},
      {"emptying a source",
       'M',
       [](FaultyFiles& f) {
         f.bad = "P.fic";
         f.badByte = kRecord2;
       },
       // The emptied records cannot be written back either.
       {"Error writing record: disk full  ", "Move stopped: from record 1 on not emptied!  ",
        "Index of P[P.fic] must be built again!  "},
       0,
       3},
      {"copy read",
       'C',
       [](FaultyFiles& f) { f.FailReadsOfByte("P.fic", kRecord2, FileError::kIo); },
       {"Error reading record: input/output error  ", "Copy stopped at record 2!  "},
       0,
       1},
      // The run is done again record by record, and the failure told once
      // the transfer has gone to its end. The first write marks S's index
      // header, the next writes the run's copies; the sixth empties P's
      // records, after the copies' map, the commit and the mark of P.
      {"a run's write failing once",
       'M',
       [](FaultyFiles& f) { f.FailAfter(FileOp::kWrite, 1, FileError::kNoSpace); },
       {"Error writing record: disk full  "},
       3,
       3},
      {"a copy's run write failing once",
       'C',
       [](FaultyFiles& f) { f.FailAfter(FileOp::kWrite, 1, FileError::kNoSpace); },
       {"Error writing record: disk full  "},
       0,
       3},
      {"the emptying run's write failing once",
       'M',
       [](FaultyFiles& f) { f.FailAfter(FileOp::kWrite, 5, FileError::kNoSpace); },
       {"Error writing record: disk full  "},
       3,
       3},
      {"no failure", 'M', [](FaultyFiles&) {}, {}, 3, 3},
  };
  std::vector<std::string> s14;
  for (int n = 1; n <= 14; ++n) s14.push_back("salt " + std::to_string(n));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFiles files;
    Bench b;
    b.UseFiles(files);
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 0, "P.fic", 100, kP));
    ASSERT_NO_FATAL_FAILURE(OpenWornCardFile(b.s, 100, s14, 6));
    ShowFilesLine(b.s);
    c.arrange(files);
    b.Run(std::string("PS1\r3\r15\r") + std::string(c.messages.size(), '\r'),
          [&](Session& x) { TransferBetweenFiles(x, c.operation); });
    EXPECT_EQ(b.WaitRows(), AtWaits(c.messages));
    files.ClearFaults();
    const std::vector<std::string> p = b.Records("P.fic");
    const std::vector<std::string> target = b.Records("S.fic");
    ASSERT_EQ(p.size(), 5u);
    int emptied = 0;
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i + 1);
      const bool inTarget = target.size() > 14 + i && target[14 + i] == kP[i];
      // Every record stays in its source, its target or both.
      EXPECT_TRUE(p[i] == kP[i] || (p[i].empty() && inTarget));
      if (p[i].empty()) ++emptied;
    }
    EXPECT_EQ(emptied, c.emptied);
    // The targets copied before the failure stay, and nothing after them.
    EXPECT_EQ(std::vector<std::string>(target.begin() + std::min<size_t>(14, target.size()),
                                       target.end()),
              std::vector<std::string>(kP.begin(), kP.begin() + c.copied));
    b.UseFiles(b.t.files);
  }
}

TEST(RecordRangeTest, LargeRangesAreCopiedAsRecordByRecordCopies) {
  // More records than one run of the copy takes, some longer than the
  // shorter record length.
  auto cards = [](const std::string& tag, int count) {
    std::vector<std::string> records;
    for (int n = 1; n <= count; ++n) {
      std::string text = tag + " " + std::to_string(n);
      if (n % 5 == 0) text += " and a tail to take it past thirty-two";
      records.push_back(text);
    }
    return records;
  };
  struct Case {
    const char* name;
    bool withinFile;
    char operation;
    int32_t from, to, at;
    int targetLength;  // of S, for transfers between files
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"a copy ahead over its own range", true, 'C', 1, 6000, 2500, 0, {}},
      {"a move back over its own range", true, 'M', 3000, 9000, 1000, 0, {}},
      {"a move to the end of another file, cut there",
       false,
       'M',
       2,
       7000,
       99,
       32,
       {"Records cut short and kept in source: 1400  "}},
      {"a copy over the records of another file", false, 'C', 100, 5200, 3, 100, {}},
  };
  const std::vector<std::string> p = cards("pine", 9000);
  const std::vector<std::string> q = cards("quince", 5000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    const int length = c.withinFile ? 100 : c.targetLength;
    std::vector<std::string> shortQ = q;
    for (std::string& record : shortQ) record.resize(std::min<size_t>(record.size(), length));
    // S first: records of the full length are stored with what follows
    // them in the record buffer, which must be no text.
    if (!c.withinFile) {
      ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 1, "S.fic", length, shortQ));
    }
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 0, "P.fic", 100, p));
    ShowFilesLine(b.s);
    const std::string keys = std::to_string(c.from) + "\r" + std::to_string(c.to) + "\r" +
                             std::to_string(c.at) + "\r" + std::string(c.messages.size(), '\r');
    b.Run(c.withinFile ? keys : "PS" + keys, [&](Session& x) {
      if (c.withinFile) {
        TransferWithinFile(x, c.operation, 0);
      } else {
        TransferBetweenFiles(x, c.operation);
      }
    });
    EXPECT_EQ(b.WaitRows(), AtWaits(c.messages));
    // Each target the source record as it was, cut to the length; a moved
    // source outside the targets emptied unless it was cut.
    std::vector<std::string> source = p;
    std::vector<std::string> target = c.withinFile ? p : shortQ;
    const int32_t at = std::min<int32_t>(c.at, static_cast<int32_t>(target.size()) + 1);
    for (int32_t i = c.from; i <= c.to; ++i) {
      const size_t a = static_cast<size_t>(at + i - c.from);
      if (target.size() < a) target.resize(a);
      target[a - 1] = p[i - 1].substr(0, length);
    }
    if (c.withinFile) source = target;
    for (int32_t i = c.from; c.operation == 'M' && i <= c.to; ++i) {
      const bool inTargets = c.withinFile && i >= at && i - at <= c.to - c.from;
      if (!inTargets && p[i - 1].size() <= static_cast<size_t>(length)) source[i - 1].clear();
    }
    if (c.withinFile) target = source;
    EXPECT_TRUE(b.Records("P.fic") == source);
    EXPECT_TRUE(b.t.files.FileContents("P.map") == MapOf("P.fic", 100, source));
    if (!c.withinFile) {
      EXPECT_TRUE(b.Records("S.fic", length) == target);
      EXPECT_TRUE(b.t.files.FileContents("S.map") == MapOf("S.fic", length, target));
    }
  }
}

// File services whose write number `cutAt` (counting from 0) stores only
// part of its bytes, ending in the middle of a record of `length` bytes,
// and fails as a short write; with `fullAfter` every later write then
// fails with disk full. `writes` counts the writes made.
class CuttingFiles : public testing::MemoryFileServices {
 public:
  int64_t Write(FileHandle h, const void* buffer, int64_t count) override {
    if (writes++ == cutAt && count > 1) {
      ShortWriteAfter(0, std::min<int64_t>(count - 1, count / 2 / length * length + length / 2));
      if (fullAfter) FailAfter(FileOp::kWrite, 1, FileError::kNoSpace, kEveryCall);
    }
    return MemoryFileServices::Write(h, buffer, count);
  }

  int cutAt = -1;
  bool fullAfter = false;
  int length = 100;
  int writes = 0;
};

TEST(RecordRangeTest, AWriteCutShortInATransferLosesNoRecordAndTells) {
  struct Case {
    const char* name;
    bool withinFile;
    char operation;
    int32_t from, to, at;
    int records;  // of P (and of S, less 2)
  };
  const Case cases[] = {
      // Ahead within the file, each run covers sources of its own.
      {"move 1-3 to 2", true, 'M', 1, 3, 2, 6},
      {"move 1-10 to 4", true, 'M', 1, 10, 4, 12},
      {"copy 2-17 to 3", true, 'C', 2, 17, 3, 20},
      {"move 5-12 back to 2", true, 'M', 5, 12, 2, 14},
      {"copy 1-8 to 5, past the end", true, 'C', 1, 8, 5, 10},
      // Appending past the end of another file.
      {"copy to the end of another file", false, 'C', 1, 5, 99, 6},
      {"move over and past the end of another file", false, 'M', 2, 6, 3, 6},
  };
  auto cards = [](const std::string& tag, int count) {
    std::vector<std::string> records;
    for (int n = 1; n <= count; ++n) {
      // Longer than half a record, so that a record written in half shows.
      records.push_back(tag + " card " + std::to_string(n) + " and words enough to pass the half");
    }
    return records;
  };
  const std::vector<std::string> names = {"P.fic", "S.fic"};
  for (const Case& c : cases) {
    // Runs the case with `files`, its write `cutAt` cut short once the
    // files are made, and gives what it showed at the Enter waits.
    auto run = [&](CuttingFiles& files, int cutAt, std::map<std::string, std::string>* before) {
      Bench b;
      b.UseFiles(files);
      OpenNewCardFile(b.s, 0, "P.fic", 100, cards("pine", c.records));
      if (!c.withinFile) OpenNewCardFile(b.s, 1, "S.fic", 100, cards("sage", c.records - 2));
      ShowFilesLine(b.s);
      for (const std::string& name : names) (*before)[name] = files.FileContents(name);
      files.writes = 0;
      files.cutAt = cutAt;
      const std::string keys =
          std::to_string(c.from) + "\r" + std::to_string(c.to) + "\r" + std::to_string(c.at) + "\r";
      // Enough Enters for every message.
      b.t.keys.Add((c.withinFile ? keys : "PS" + keys) + std::string(10, '\r'));
      const testing::ProgramEnded end = b.t.RunUntilEnd([&](Session& x) {
        if (c.withinFile) {
          TransferWithinFile(x, c.operation, 0);
        } else {
          TransferBetweenFiles(x, c.operation);
        }
      });
      EXPECT_EQ(end.status, -1);
      std::vector<std::string> rows = b.WaitRows();
      b.UseFiles(b.t.files);
      return rows;
    };
    CuttingFiles clean;
    std::map<std::string, std::string> before;
    ASSERT_TRUE(run(clean, -1, &before).empty()) << c.name;
    const int writes = clean.writes;
    for (int cutAt = 0; cutAt < writes; ++cutAt) {
      for (const bool fullAfter : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ": write " + std::to_string(cutAt + 1) + " cut short" +
                     (fullAfter ? ", then the disk full" : ""));
        CuttingFiles files;
        files.fullAfter = fullAfter;
        std::map<std::string, std::string> unused;
        EXPECT_FALSE(run(files, cutAt, &unused).empty()) << "nothing told";
        for (const std::string& name : names) {
          if (!files.Exists(name)) continue;
          const std::string bytes = files.FileContents(name);
          EXPECT_EQ((bytes.size() - 256) % 100, 0u) << name << " ends in part of a record";
          const std::vector<std::string> was = RecordsOf(before.at(name), 100);
          const std::vector<std::string> now = RecordsOf(bytes, 100);
          const std::vector<std::string> done = RecordsOf(clean.FileContents(name), 100);
          // With the disk taking writes again, every record is old or new.
          for (size_t n = 0; !fullAfter && n < now.size(); ++n) {
            EXPECT_TRUE((n < was.size() && now[n] == was[n]) ||
                        (n < done.size() && now[n] == done[n]))
                << name << " record " << n + 1 << " is neither old nor new: " << now[n];
          }
        }
        // Every record the clean run keeps is where it was or where the
        // clean run put it.
        for (const std::string& name : names) {
          const std::vector<std::string> was = RecordsOf(before.at(name), 100);
          for (size_t n = 0; n < was.size(); ++n) {
            if (was[n].empty()) continue;
            bool kept = false;
            const std::vector<std::string> here = RecordsOf(files.FileContents(name), 100);
            bool found = n < here.size() && here[n] == was[n];
            for (const std::string& other : names) {
              const std::vector<std::string> done = RecordsOf(clean.FileContents(other), 100);
              const std::vector<std::string> now = RecordsOf(files.FileContents(other), 100);
              for (size_t m = 0; m < done.size(); ++m) {
                if (done[m] != was[n]) continue;
                kept = true;
                found = found || (m < now.size() && now[m] == was[n]);
              }
            }
            EXPECT_TRUE(!kept || found) << name << " record " << n + 1 << " is lost: " << was[n];
          }
        }
      }
    }
  }
}

TEST(RecordRangeTest, AMoveStopsWhenACopyDoesNotReadBackAsWritten) {
  // The writes that reach record 7 of S are lost though reported done.
  FaultyFiles files;
  Bench b;
  b.UseFiles(files);
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 0, "P.fic", 100, kP));
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 1, "S.fic", 100, kS));
  ShowFilesLine(b.s);
  files.bad = "S.fic";
  files.badByte = 256 + 100 * 6 + 3;
  files.dropping = true;
  b.Run("PS1\r3\r6\r\r\r", [](Session& x) { TransferBetweenFiles(x, 'M'); });
  EXPECT_EQ(b.WaitRows(), AtWaits({"Record 7 did not read back as written!  ",
                                   "Move stopped at record 2: none emptied!  "}));
  EXPECT_EQ(RecordsOf(files.FileContents("P.fic"), 100), kP);
  std::vector<std::string> copied = kS;
  copied.push_back(kP[0]);
  EXPECT_EQ(RecordsOf(files.FileContents("S.fic"), 100), copied);
  b.UseFiles(b.t.files);
}

TEST(RecordRangeTest, ImportingATextFile) {
  struct Case {
    const char* name;
    std::string text;
    int kind;
    int blockEnd;
    int length;  // of the card file's records
    std::vector<std::string> records;
  };
  const Case cases[] = {
      // The LF of each CR LF belongs to the end before it: a blank line is
      // a piece of one character.
      {"one record per line",
       "first line\r\nsecond line\r\n\r\n",
       1,
       13,
       100,
       {"first line\r", "second line\r"}},
      {"an LF after a CR that does not end a piece stays",
       "one\r\ntwo\n\r\n\nthree\r",
       1,
       10,
       100,
       {"one\r\n", "two\n", "\r\n", "three\r"}},
      {"WordPerfect ends at its line feeds",
       "one\ntwo\rmore\n",
       3,
       10,
       100,
       {"one\r", "two\nmore\r"}},
      // The end is the byte as read, as the search cuts the pieces.
      {"WordPerfect with CR as the end ends at its carriage returns",
       "one\ntwo\rmore\n",
       3,
       13,
       100,
       {"one\rtwo\n", "more\r"}},
      {"WordStar soft returns are no ends", "soft\x8d\nhard\r\n", 2, 13, 100, {"soft\r\nhard\r"}},
      {"a tab as the end ends pieces and is dropped",
       "one\ttwo\tx\tend",
       1,
       9,
       100,
       {"one", "two", "end"}},
      {"the end of the file ends the last piece", "abc\rdef", 1, 13, 100, {"abc\r", "def"}},
      {"a piece of one character is not added", "x\r\ra\rb", 1, 13, 100, {"x\r", "a\r"}},
      {"control characters dropped", "a\tb\x01\r", 1, 13, 100, {"ab\r"}},
      {"a long piece goes on in new records",
       std::string(70, 'q') + "\r" + std::string(31, 'r') + "\r",
       1,
       13,
       32,
       {std::string(32, 'q'), std::string(32, 'q'), std::string(6, 'q') + "\r",
        std::string(31, 'r') + "\r"}},
      {"the rest of a long piece may be one character",
       std::string(32, 'q') + "\r",
       1,
       13,
       32,
       {std::string(32, 'q'), "\r"}},
      // LF line ends imported with CR as the end: one piece of 10,000 bytes.
      {"no end character within a record's room",
       std::string(10000, '\n'),
       1,
       13,
       4800,
       {std::string(4800, '\n'), std::string(4800, '\n'), std::string(400, '\n')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 1, "S.fic", c.length, {"kept"}));
    b.OpenText(0, "NOTES.TXT", c.text, c.kind, c.blockEnd);
    b.Run("PS", [](Session& x) { TransferBetweenFiles(x, 'M'); });
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.records.begin(), c.records.end());
    EXPECT_EQ(b.Records("S.fic", c.length), expected);
    EXPECT_EQ(b.t.files.FileContents("S.map"), MapOf("S.fic", c.length, expected));
    EXPECT_EQ(b.t.files.FileContents("NOTES.TXT"), c.text);
    EXPECT_TRUE(b.WaitRows().empty());
  }
}

TEST(RecordRangeTest, TheLineFeedOfACrLfEndBelongsToItAcrossBlocks) {
  // Each CR LF cut between two blocks; a lone LF further on stays.
  const std::vector<std::string> blocks = {"one\r", "\ntwo\r", "\n", "\nthree\r", "\n"};
  Bench b;
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 0, "P.fic", 100, {}));
  uint8_t translated[256];
  for (int byte = 0; byte < 256; ++byte) translated[byte] = static_cast<uint8_t>(byte);
  size_t next = 0;
  int imported = -1;
  b.Run("", [&](Session& x) {
    imported = ImportTextBlocks(x, 0, 13, translated, [&](const uint8_t** bytes) -> int64_t {
      if (next == blocks.size()) return 0;
      const std::string& block = blocks[next++];
      *bytes = reinterpret_cast<const uint8_t*>(block.data());
      return static_cast<int64_t>(block.size());
    });
  });
  EXPECT_EQ(imported, 1);
  EXPECT_EQ(b.Records("P.fic"), (std::vector<std::string>{"one\r", "two\r", "\nthree\r"}));
}

TEST(RecordRangeTest, AnImportStopsAtAFailure) {
  using testing::MemoryFileServices;
  struct Case {
    const char* name;
    void (*arrange)(MemoryFileServices&);
    std::vector<std::string> messages;
    std::vector<std::string> records;  // of S afterwards
  };
  const Case cases[] = {
      // "ab\r" is read and added before "c" and the unreadable "d".
      {"text read",
       [](MemoryFileServices& f) { f.FailReadsOfByte("NOTES.TXT", 4, FileError::kIo); },
       {"Error reading file: input/output error  ", "Import stopped at record 3!  "},
       {"kept", "ab\r"}},
      {"index header mark",
       [](MemoryFileServices& f) {
         f.FailAfter(FileOp::kWrite, 0, FileError::kNoSpace, MemoryFileServices::kEveryCall);
       },
       {"Error writing index file: disk full  ", "Import stopped at record 2!  ",
        "Error saving to disk: disk full  ", "Index file must be built again!  "},
       {"kept"}},
      // The first write takes the version off the index header.
      {"record write",
       [](MemoryFileServices& f) {
         f.FailAfter(FileOp::kWrite, 1, FileError::kNoSpace, MemoryFileServices::kEveryCall);
       },
       {"Error writing record: disk full  ", "Import stopped at record 2!  ",
        "Error saving to disk: disk full  ", "Index file must be built again!  "},
       {"kept"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 1, "S.fic", 100, {"kept"}));
    b.OpenText(0, "NOTES.TXT", "ab\rcd\ref\r", 1, 13);
    c.arrange(b.t.files);
    b.Run(std::string("PS") + std::string(c.messages.size(), '\r'),
          [](Session& x) { TransferBetweenFiles(x, 'C'); });
    EXPECT_EQ(b.WaitRows(), AtWaits(c.messages));
    EXPECT_EQ(b.Records("S.fic"), c.records);
  }
}

// About 200 KB of short CR LF lines, several read-ahead blocks' worth.
std::string ShortLines() {
  std::string text;
  for (int n = 1; n <= 8400; ++n) {
    text += "card " + std::to_string(n) + " of the notes\r\n";
  }
  return text;
}

// The records an ASCII import with CR ends makes of the first `size`
// bytes of `text` when the byte after them cannot be read: the pieces that
// end before it.
std::vector<std::string> PiecesBefore(const std::string& text, size_t size) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t end = text.find('\r'); end != std::string::npos && end < size;
       end = text.find('\r', start)) {
    pieces.push_back(text.substr(start, end + 1 - start));
    // The LF after the CR belongs to the end.
    start = end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
  }
  return pieces;
}

TEST(RecordRangeTest, ALargeImportMakesTheFilesOfRecordByRecordStores) {
  const std::string text = ShortLines();
  ASSERT_GT(text.size(), 3 * 64 * 1024u);
  std::vector<std::string> expected = {"kept"};
  for (const std::string& piece : PiecesBefore(text, text.size())) expected.push_back(piece);
  Bench b;
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 1, "S.fic", 40, {"kept"}));
  b.OpenText(0, "NOTES.TXT", text, 1, 13);
  b.Run("PS", [](Session& x) { TransferBetweenFiles(x, 'C'); });
  EXPECT_TRUE(b.WaitRows().empty());
  TestSession reference;
  InitialiseState(reference.session);
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(reference.session, 1, "S.fic", 40, expected));
  EXPECT_TRUE(b.t.files.FileContents("S.fic") == reference.files.FileContents("S.fic"));
  EXPECT_TRUE(b.t.files.FileContents("S.map") == reference.files.FileContents("S.map"));
  // Far fewer reads than bytes.
  EXPECT_LT(b.t.files.Calls(FileOp::kRead), static_cast<int>(text.size() / 2));
}

TEST(RecordRangeTest, AnUnreadableByteInABlockStopsTheImportThere) {
  const std::string text = ShortLines();
  // In the middle of the second block.
  const size_t bad = 100000;
  std::vector<std::string> expected = {"kept"};
  for (const std::string& piece : PiecesBefore(text, bad)) expected.push_back(piece);
  Bench b;
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 1, "S.fic", 40, {"kept"}));
  b.OpenText(0, "NOTES.TXT", text, 1, 13);
  b.t.files.FailReadsOfByte("NOTES.TXT", bad, FileError::kIo);
  b.Run("PS\r\r", [](Session& x) { TransferBetweenFiles(x, 'C'); });
  EXPECT_EQ(b.WaitRows(),
            AtWaits({"Error reading file: input/output error  ",
                     "Import stopped at record " + std::to_string(expected.size() + 1) + "!  "}));
  EXPECT_EQ(b.Records("S.fic", 40), expected);
}

// A text of `count` pieces of CR-ended words, every seventh of them
// longer than a record of `length`, and the records an import makes of it.
struct Pieces {
  std::string text;
  std::vector<std::string> records;
};
Pieces MakePieces(int count, int length) {
  Pieces p;
  for (int n = 1; n <= count; ++n) {
    std::string piece = "card " + std::to_string(n) + " of the notes";
    if (n % 7 == 0) piece += std::string(2 * length, static_cast<char>('a' + n % 26));
    piece += '\r';
    p.text += piece;
    for (size_t at = 0; at < piece.size(); at += length)
      p.records.push_back(piece.substr(at, length));
  }
  return p;
}

TEST(RecordRangeTest, AnImportInRunsMakesTheFilesOfRecordByRecordStores) {
  struct Case {
    const char* name;
    int length;
    int pieces;
    int stale;          // records cut off the file whose map bits remain
    std::string extra;  // text after the pieces
    std::vector<std::string> extraRecords;
  };
  const Case cases[] = {
      // More records than a run holds, over hundreds of new map sectors.
      {"several runs", 32, 9000, 0, "", {}},
      {"a map with bits of records cut off", 40, 300, 45, "", {}},
      {"long records, few to a run", 4800, 200, 0, "", {}},
      {"empty and one-character pieces between", 100, 50, 0, "\r\rx\r\r\ryz", {"x\r", "yz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pieces p = MakePieces(c.pieces, c.length);
    const std::vector<std::string> kept = {"kept one", "kept two", "kept three"};
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), p.records.begin(), p.records.end());
    expected.insert(expected.end(), c.extraRecords.begin(), c.extraRecords.end());
    Bench b;
    ASSERT_NO_FATAL_FAILURE(OpenWornCardFile(b.s, c.length, kept, c.stale));
    b.OpenText(0, "NOTES.TXT", p.text + c.extra, 1, 13);
    int imported = -1;
    b.Run("", [&](Session& x) { imported = ImportTextFile(x, 0, 1); });
    EXPECT_EQ(imported, 1);
    EXPECT_TRUE(b.WaitRows().empty());
    TestSession reference;
    InitialiseState(reference.session);
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(reference.session, 1, "S.fic", c.length, expected));
    EXPECT_TRUE(b.t.files.FileContents("S.fic") == reference.files.FileContents("S.fic"));
    EXPECT_TRUE(b.t.files.FileContents("S.map") == reference.files.FileContents("S.map"));
    EXPECT_EQ(b.t.Row(2),
              Padded("Adding Record # " + std::to_string(expected.size()) + " in S[S.fic]"));
  }
}

TEST(RecordRangeTest, AnImportInRunsStopsWhereRecordByRecordStoresStop) {
  using testing::MemoryFileServices;
  constexpr int kLength = 32;
  // Three records kept and the map bits of 45 cut off: map sectors 0 to 3
  // exist before the import.
  const std::vector<std::string> kept = {"kept one", "kept two", "kept three"};
  constexpr int kStale = 45;
  const Pieces p = MakePieces(9000, kLength);
  struct Case {
    const char* name;
    void (*arrange)(FaultyFiles&);
  };
  const Case cases[] = {
      {"the card file full in the first run",
       [](FaultyFiles& f) {
         f.limited = "S.fic";
         f.limit = 256 + kLength * 99 + 10;
       }},
      {"the card file full in a later run",
       [](FaultyFiles& f) {
         f.limited = "S.fic";
         f.limit = 256 + kLength * 9001;
       }},
      {"the map full in the first run",
       [](FaultyFiles& f) {
         f.limited = "S.map";
         f.limit = 512 + 512 * 20 + 100;
       }},
      {"the map full in a later run",
       [](FaultyFiles& f) {
         f.limited = "S.map";
         f.limit = 512 + 512 * 600;
       }},
      {"no write at all",
       [](FaultyFiles& f) {
         f.FailAfter(FileOp::kWrite, 0, FileError::kNoSpace, MemoryFileServices::kEveryCall);
       }},
      {"the existing sector of the first record unreadable",
       [](FaultyFiles& f) { f.FailReadsOfByte("S.map", 512 + 300, FileError::kIo); }},
      {"a later existing sector unreadable",
       [](FaultyFiles& f) { f.FailReadsOfByte("S.map", 512 + 512 * 2 + 7, FileError::kIo); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same records stored one by one as Add stores them and put on
    // disk, and the import, on the same files with the same fault.
    FaultyFiles oneByOneFiles;
    Bench r;
    r.UseFiles(oneByOneFiles);
    ASSERT_NO_FATAL_FAILURE(OpenWornCardFile(r.s, kLength, kept, kStale));
    c.arrange(oneByOneFiles);
    // Keys for both messages; the store may give only its own.
    r.t.keys.Add(std::string(2, '\r'));
    r.t.RunUntilEnd([&](Session& x) {
      for (const std::string& record : p.records) {
        ClearBuffer(kLength + 1, x.storage.recordBuffer);
        std::memcpy(x.storage.recordBuffer, record.data(), record.size());
        if (AppendRecord(x, 1) == 0) break;
      }
      CommitSlotWrites(x, 1);
    });
    // The store's message, then the commit's.
    ASSERT_GE(r.WaitRows().size(), 1u);
    const long stoppedAt = static_cast<long>(RecordCount(r.s, 1)) + 1;
    EXPECT_LT(stoppedAt, static_cast<long>(kept.size() + p.records.size()));
    std::vector<std::string> told = r.WaitRows();
    told.insert(told.begin() + 1,
                Padded("Import stopped at record " + std::to_string(stoppedAt) + "!  " + kWait));
    // An index header still marked is refused by the next Open.
    if (r.s.storage.slots[1].indexMark != 0) {
      told.push_back(Padded(std::string("Index file must be built again!  ") + kWait));
    }

    FaultyFiles importFiles;
    Bench b;
    b.UseFiles(importFiles);
    ASSERT_NO_FATAL_FAILURE(OpenWornCardFile(b.s, kLength, kept, kStale));
    b.OpenText(0, "NOTES.TXT", p.text, 1, 13);
    c.arrange(importFiles);
    int imported = -1;
    b.Run(std::string(told.size(), '\r'), [&](Session& x) { imported = ImportTextFile(x, 0, 1); });
    EXPECT_EQ(imported, 0);
    EXPECT_EQ(b.WaitRows(), told);
    EXPECT_TRUE(importFiles.FileContents("S.fic") == oneByOneFiles.FileContents("S.fic"));
    EXPECT_TRUE(importFiles.FileContents("S.map") == oneByOneFiles.FileContents("S.map"));
    b.UseFiles(b.t.files);
    r.UseFiles(r.t.files);
  }
}

}  // namespace
}  // namespace fich
