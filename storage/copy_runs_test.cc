#include "storage/copy_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "storage/transfers.h"
#include "testing/card_files.h"
#include "testing/test_session.h"
#include "testing/transfer_bench.h"

namespace fich {
namespace {

using testing::AtWaits;
using testing::FaultyFiles;
using testing::FileOp;
using testing::kP;
using testing::kS;
using testing::MapOf;
using testing::OpenNewCardFile;
using testing::OpenWornCardFile;
using testing::RecordsOf;
using Bench = testing::TransferBench;

TEST(CopyRunsTest, RecordsTooLongForTheDestination) {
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
    b.Run(std::string("PS1\r3\r2\r") + std::string(c.messages.size(), '\r'), [&](Session& x) {
      TransferBetweenFiles(x, static_cast<TransferOperation>(c.operation));
    });
    const std::vector<std::string> target = {"s", "short one", longText.substr(0, 32),
                                             "short three"};
    EXPECT_EQ(b.Records("S.fic", 32), target);
    EXPECT_EQ(b.t.files.FileContents("S.map"), MapOf("S.fic", 32, target));
    EXPECT_EQ(b.Records("P.fic"), c.source);
    EXPECT_EQ(b.t.files.FileContents("P.map"), MapOf("P.fic", 100, c.source));
    EXPECT_EQ(b.WaitRows(), AtWaits(c.messages));
  }
}

TEST(CopyRunsTest, FailuresStopATransferAndKeepEveryRecord) {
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
      // The journal reads the run's sectors first: the run never begins.
      {"target map read",
       'M',
       [](FaultyFiles& f) { f.FailReadsOfByte("S.map", kTarget2Sector, FileError::kIo); },
       {"Error writing journal file: input/output error  ",
        "Move stopped at record 1: none emptied!  "},
       0,
       0},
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
       // The first sync puts the target index header's mark on disk, the
       // next the run's journal, the two after it the run, the fifth the
       // journal marked done.
       [](FaultyFiles& f) { f.FailAfter(FileOp::kFlush, 5, FileError::kIo); },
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
      // header, the next writes the run's journal, the third its copies;
      // the tenth empties P's records, after the copies' map, the two that
      // mark the run's journal done, the commit, the mark of P and the
      // emptying's journal.
      {"a run's write failing once",
       'M',
       [](FaultyFiles& f) { f.FailAfter(FileOp::kWrite, 2, FileError::kNoSpace); },
       {"Error writing record: disk full  "},
       3,
       3},
      {"a copy's run write failing once",
       'C',
       [](FaultyFiles& f) { f.FailAfter(FileOp::kWrite, 2, FileError::kNoSpace); },
       {"Error writing record: disk full  "},
       0,
       3},
      {"the emptying run's write failing once",
       'M',
       [](FaultyFiles& f) { f.FailAfter(FileOp::kWrite, 9, FileError::kNoSpace); },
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
    b.Run(std::string("PS1\r3\r15\r") + std::string(c.messages.size(), '\r'), [&](Session& x) {
      TransferBetweenFiles(x, static_cast<TransferOperation>(c.operation));
    });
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

TEST(CopyRunsTest, LargeRangesAreCopiedAsRecordByRecordCopies) {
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
        TransferWithinFile(x, static_cast<TransferOperation>(c.operation), 0);
      } else {
        TransferBetweenFiles(x, static_cast<TransferOperation>(c.operation));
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

TEST(CopyRunsTest, AWriteCutShortInATransferLosesNoRecordAndTells) {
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
          TransferWithinFile(x, static_cast<TransferOperation>(c.operation), 0);
        } else {
          TransferBetweenFiles(x, static_cast<TransferOperation>(c.operation));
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

TEST(CopyRunsTest, AMoveStopsWhenACopyDoesNotReadBackAsWritten) {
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
  b.Run("PS1\r3\r6\r\r\r", [](Session& x) { TransferBetweenFiles(x, TransferOperation::kMove); });
  EXPECT_EQ(b.WaitRows(), AtWaits({"Record 7 did not read back as written!  ",
                                   "Move stopped at record 2: none emptied!  "}));
  EXPECT_EQ(RecordsOf(files.FileContents("P.fic"), 100), kP);
  std::vector<std::string> copied = kS;
  copied.push_back(kP[0]);
  EXPECT_EQ(RecordsOf(files.FileContents("S.fic"), 100), copied);
  b.UseFiles(b.t.files);
}

TEST(CopyRunsTest, RecordsAreConvertedBetweenEncodings) {
  constexpr TextEncoding k437 = TextEncoding::kCodePage437;
  constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
  std::string sixteenE;
  for (int i = 0; i < 16; ++i) sixteenE += "\xC3\xA9";
  const std::string twentyE(20, '\x82');
  const std::string greek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1";
  struct Case {
    const char* name;
    char operation;
    TextEncoding from, to;
    std::vector<std::string> records;  // of P, in its encoding
    std::vector<std::string> copies;   // in S, in its encoding
    std::vector<std::string> source;   // P afterwards
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      // 20 é take 40 bytes in UTF-8: cut to the 16 that fit 32.
      {"code page 437 to UTF-8",
       'C',
       k437,
       kUtf8,
       {"caf\x82", twentyE, "plain"},
       {"caf\xC3\xA9", sixteenE, "plain"},
       {"caf\x82", twentyE, "plain"},
       {"Records cut short: 1  "}},
      {"a move keeps the record its conversion cut",
       'M',
       k437,
       kUtf8,
       {"caf\x82", twentyE, "plain"},
       {"caf\xC3\xA9", sixteenE, "plain"},
       {"", twentyE, ""},
       {"Records cut short and kept in source: 1  "}},
      {"UTF-8 to code page 437",
       'C',
       kUtf8,
       k437,
       {greek, "\xE6\x9D\xB1\xE4\xBA\xAC", "Zoe\xCC\x88"},
       {"????\xEB\xE0", "??", "Zo\x89"},
       {greek, "\xE6\x9D\xB1\xE4\xBA\xAC", "Zoe\xCC\x88"},
       {"6 characters had no code page 437 byte and became ?  "}},
      {"a move tells the replacements too",
       'M',
       kUtf8,
       k437,
       {"\xE6\x9D\xB1 east", "west"},
       {"? east", "west"},
       {"", ""},
       {"1 character had no code page 437 byte and became ?  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(b.Open(c.records, {"s"}, 100, 32));
    b.s.storage.slots[0].encoding = c.from;
    b.s.storage.slots[1].encoding = c.to;
    const std::string last = std::to_string(c.records.size());
    b.Run("PS1\r" + last + "\r2\r" + std::string(c.messages.size(), '\r'), [&](Session& x) {
      TransferBetweenFiles(x, static_cast<TransferOperation>(c.operation));
    });
    std::vector<std::string> target = {"s"};
    target.insert(target.end(), c.copies.begin(), c.copies.end());
    EXPECT_EQ(b.Records("S.fic", 32), target);
    EXPECT_EQ(b.Records("P.fic"), c.source);
    EXPECT_EQ(b.WaitRows(), AtWaits(c.messages));
  }
}

TEST(CopyRunsTest, AConvertingTransferCutShortKeepsWholeRecordsAndCountsOnce) {
  // UTF-8 records that shrink as code page 437, each with one character
  // the code page lacks; every write of the transfer is cut short in turn,
  // with the disk taking writes again afterwards or full.
  std::vector<std::string> records;
  std::vector<std::string> copies;
  for (int n = 1; n <= 40; ++n) {
    records.push_back("\xE6\x9D\xB1 card " + std::to_string(n) + " and words to pass half");
    copies.push_back("? card " + std::to_string(n) + " and words to pass half");
  }
  for (const TransferOperation operation : {TransferOperation::kCopy, TransferOperation::kMove}) {
    const bool move = operation == TransferOperation::kMove;
    // Runs the transfer, write `cutAt` cut short; gives the rows told.
    auto run = [&](CuttingFiles& files, int cutAt) {
      Bench b;
      b.UseFiles(files);
      OpenNewCardFile(b.s, 0, "P.fic", 100, records);
      OpenNewCardFile(b.s, 1, "S.fic", 100, {"s"});
      b.s.storage.slots[0].encoding = TextEncoding::kUtf8;
      ShowFilesLine(b.s);
      files.writes = 0;
      files.cutAt = cutAt;
      b.t.keys.Add("PS1\r40\r2\r" + std::string(10, '\r'));
      b.t.RunUntilEnd([&](Session& x) { TransferBetweenFiles(x, operation); });
      std::vector<std::string> rows = b.WaitRows();
      b.UseFiles(b.t.files);
      return rows;
    };
    CuttingFiles clean;
    EXPECT_EQ(run(clean, -1), AtWaits({"40 characters had no code page 437 byte and became ?  "}));
    const int writes = clean.writes;
    for (int cutAt = 0; cutAt < writes; ++cutAt) {
      for (const bool fullAfter : {false, true}) {
        SCOPED_TRACE(std::string(move ? "move" : "copy") + ": write " + std::to_string(cutAt + 1) +
                     " cut short" + (fullAfter ? ", then the disk full" : ""));
        CuttingFiles files;
        files.fullAfter = fullAfter;
        const std::vector<std::string> rows = run(files, cutAt);
        const std::string target = files.FileContents("S.fic");
        EXPECT_EQ((target.size() - 256) % 100, 0u) << "S.fic ends in part of a record";
        const std::vector<std::string> s = RecordsOf(target, 100);
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s[0], "s");
        int copied = 0;
        for (size_t n = 1; n < s.size(); ++n) {
          if (s[n] == copies[n - 1]) {
            ++copied;
          } else if (!fullAfter) {
            EXPECT_EQ(s[n], "") << "S record " << n + 1 << " is neither old nor a copy";
          }
        }
        // A source emptied by a move has its copy.
        const std::vector<std::string> p = RecordsOf(files.FileContents("P.fic"), 100);
        for (size_t n = 0; n < p.size(); ++n) {
          if (p[n] != records[n]) {
            EXPECT_TRUE(move && p[n].empty()) << "P record " << n + 1 << ": " << p[n];
            EXPECT_TRUE(n + 1 < s.size() && s[n + 1] == copies[n]) << "P record " << n + 1;
          }
        }
        // The count, when told, is told once and no more than was copied.
        std::vector<std::string> counts;
        for (const std::string& row : rows) {
          if (row.find("had no code page 437 byte") != std::string::npos) counts.push_back(row);
        }
        ASSERT_LE(counts.size(), 1u);
        if (!counts.empty()) {
          EXPECT_LE(std::stoi(counts[0]), copied) << counts[0];
        }
      }
    }
  }
}

}  // namespace
}  // namespace fich
