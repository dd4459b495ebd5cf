#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/card_files.h"
#include "testing/memory_file_services.h"

namespace fich {
namespace {

using testing::FileOp;
using testing::MemoryFileServices;

// Record length of every card file here; the whole-record checks divide by it what follows the
// first 256 bytes.
constexpr int kLength = 64;

class CommandLineTest : public ::testing::Test {
 protected:
  // Runs `fich ARGS...` on the in-memory files; standard error in *errors.
  int Fich(std::vector<std::string> args, std::string* errors = nullptr) {
    args.insert(args.begin(), "fich");
    std::vector<char*> argv;
    // argv points into the strings of `args`, so `args` may not change from here on. The closing
    // null is not counted in argc, which is args.size().
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    CommandHostParts host;
    host.files = &files_;
    host.folders = [](const std::string&) { return std::unique_ptr<FileServices>(); };
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const int status = RunSubcommand(static_cast<int>(args.size()), argv.data(), host);
    output_ = ::testing::internal::GetCapturedStdout();
    const std::string told = ::testing::internal::GetCapturedStderr();
    if (errors != nullptr) *errors = told;
    return status;
  }

  MemoryFileServices files_;
  std::string output_;
};

TEST_F(CommandLineTest, AFailedWriteDuringImportKeepsEveryWholeRecord) {
  // Three records to start with, then a text long enough to be appended
  // in several runs of records.
  const std::string cards =
      testing::CardFileBytes("CARDS.fic", kLength, {"first\r", "second\r", "third\r"});
  std::string text;
  const int kLines = 6000;
  for (int i = 0; i < kLines; ++i) text += "line " + std::to_string(i) + " of the text\n";
  files_.PutFile("CARDS.fic", cards);
  files_.PutFile("rows.txt", text);
  ASSERT_EQ(Fich({"index", "CARDS.fic"}), 0);
  const std::string map = files_.FileContents("CARDS.map");
  // What a whole import makes of the pair.
  ASSERT_EQ(Fich({"import", "rows.txt", "CARDS.fic"}), 0);
  const std::string whole = files_.FileContents("CARDS.fic");
  // 256 + 6003 * 64 = 384448 bytes: each line of the text became one record.
  ASSERT_EQ(whole.size(), 256u + (3 + kLines) * kLength);

  // The import writes each run's records, then its map sectors: a fault at
  // any of those writes.
  for (int writes : {0, 1, 2, 3}) {
    SCOPED_TRACE(writes);
    // The run before has changed both files of the pair, so both go back to the start.
    files_.PutFile("CARDS.fic", cards);
    files_.PutFile("CARDS.map", map);
    files_.FailAfter(FileOp::kWrite, writes, FileError::kNoSpace, MemoryFileServices::kEveryCall);
    std::string errors;
    const int status = Fich({"import", "rows.txt", "CARDS.fic"}, &errors);
    files_.ClearFaults();
    const std::string after = files_.FileContents("CARDS.fic");
    EXPECT_EQ(status, 2);
    EXPECT_NE(errors.find("fich: CARDS.fic: "), std::string::npos) << errors;
    // The old records as they were, and whole new ones as the full import
    // writes them.
    EXPECT_EQ((after.size() - 256) % kLength, 0u) << after.size();
    // A file cut below its old size would still be a prefix of `whole`, so the size is checked
    // first.
    ASSERT_GE(after.size(), cards.size());
    EXPECT_EQ(after, whole.substr(0, after.size()));
    // The index can be built again, and then finds what the file holds.
    ASSERT_EQ(Fich({"index", "CARDS.fic"}), 0);
    EXPECT_EQ(Fich({"find", "-c", "second", "CARDS.fic"}), 0);
    EXPECT_EQ(output_, "CARDS.fic:1\n");
  }
}

TEST_F(CommandLineTest, AFailedWriteDuringJsonImportKeepsEveryWholeRecord) {
  const std::string cards = testing::CardFileBytes("CARDS.fic", kLength, {"first\r"});
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "{\"text\":\"record " + std::to_string(i) + "\"}\n";
  files_.PutFile("CARDS.fic", cards);
  files_.PutFile("in.jsonl", lines);
  ASSERT_EQ(Fich({"index", "CARDS.fic"}), 0);
  const std::string map = files_.FileContents("CARDS.map");
  // The mark, the run's records and sectors, the header again.
  for (int writes : {0, 1, 2, 3}) {
    SCOPED_TRACE(writes);
    files_.PutFile("CARDS.fic", cards);
    files_.PutFile("CARDS.map", map);
    files_.FailAfter(FileOp::kWrite, writes, FileError::kNoSpace, MemoryFileServices::kEveryCall);
    std::string errors;
    EXPECT_EQ(Fich({"import", "--json", "in.jsonl", "CARDS.fic"}, &errors), 2);
    files_.ClearFaults();
    const std::string after = files_.FileContents("CARDS.fic");
    EXPECT_EQ((after.size() - 256) % kLength, 0u) << after.size();
    EXPECT_EQ(after.substr(0, cards.size()), cards);
    EXPECT_EQ(Fich({"index", "CARDS.fic"}), 0);
  }
}

TEST_F(CommandLineTest, AnImportTellsEveryWriteOrSyncErrorAndStoresNoRecordTwice) {
  // Three records, then 6,000 lines appended in two runs, from a text or
  // from JSON lines of the same records.
  const std::string cards =
      testing::CardFileBytes("CARDS.fic", kLength, {"first\r", "second\r", "third\r"});
  std::string text;
  std::string lines;
  const int kLines = 6000;
  for (int i = 0; i < kLines; ++i) {
    text += "line " + std::to_string(i) + " of the text\n";
    lines += "{\"text\":\"line " + std::to_string(i) + " of the text\\n\"}\n";
  }
  files_.PutFile("CARDS.fic", cards);
  files_.PutFile("rows.txt", text);
  files_.PutFile("rows.jsonl", lines);
  ASSERT_EQ(Fich({"index", "CARDS.fic"}), 0);
  const std::string map = files_.FileContents("CARDS.map");
  ASSERT_EQ(Fich({"import", "rows.txt", "CARDS.fic"}), 0);
  const std::string whole = files_.FileContents("CARDS.fic");
  const std::string wholeMap = files_.FileContents("CARDS.map");
  ASSERT_EQ(whole.size(), 256u + (3 + kLines) * kLength);

  // The writes of an import: the index header's mark, the first run's
  // records and sectors, the second run's, the header again. Its syncs:
  // the mark, then the card file, the index and the header.
  struct Case {
    const char* name;
    void (*arrange)(MemoryFileServices&);
    bool allStored;  // the redo stored every record
    const char* told;
  };
  const Case cases[] = {
      {"a run's records write fails once",
       [](MemoryFileServices& f) { f.FailAfter(FileOp::kWrite, 1, FileError::kNoSpace); }, true,
       "fich: CARDS.fic: Error writing record: disk full\n"},
      {"a run's sectors write fails once",
       [](MemoryFileServices& f) { f.FailAfter(FileOp::kWrite, 4, FileError::kIo); }, true,
       "fich: CARDS.fic: Error writing record: input/output error\n"},
      {"a run's records write stores half, then the disk is full",
       [](MemoryFileServices& f) {
         f.ShortWriteAfter(3, 1000);
         f.FailAfter(FileOp::kWrite, 4, FileError::kNoSpace, MemoryFileServices::kEveryCall);
       },
       false, "fich: CARDS.fic: Import stopped at record 4100!\n"},
      {"a run's records write stores half, then its undo fails",
       [](MemoryFileServices& f) {
         f.ShortWriteAfter(3, 1000);
         f.FailAfter(FileOp::kTruncate, 0, FileError::kIo);
       },
       false, "fich: CARDS.fic: Index file must be built again!\n"},
      {"a run's sectors write stores half, then its undo fails",
       [](MemoryFileServices& f) {
         f.ShortWriteAfter(2, 1000);
         f.FailAfter(FileOp::kTruncate, 0, FileError::kIo);
       },
       false, "fich: CARDS.fic: Index file must be built again!\n"},
      // Tried again, the sync might work and the index be taken as whole.
      {"the card file's sync fails",
       [](MemoryFileServices& f) { f.FailAfter(FileOp::kFlush, 1, FileError::kIo); }, true,
       "fich: CARDS.fic: Index file must be built again!\n"},
  };
  for (const Case& c : cases) {
    for (const char* source : {"rows.txt", "rows.jsonl"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + source);
      files_.PutFile("CARDS.fic", cards);
      files_.PutFile("CARDS.map", map);
      c.arrange(files_);
      std::vector<std::string> args = {"import", source, "CARDS.fic"};
      if (std::string(source) == "rows.jsonl") args.insert(args.begin() + 1, "--json");
      std::string errors;
      EXPECT_EQ(Fich(args, &errors), 2);
      files_.ClearFaults();
      EXPECT_NE(errors.find(c.told), std::string::npos) << errors;
      const std::string after = files_.FileContents("CARDS.fic");
      // Whole records, each where the whole import puts it: none twice.
      EXPECT_EQ((after.size() - 256) % kLength, 0u) << after.size();
      EXPECT_TRUE(after == whole.substr(0, after.size()));
      if (c.allStored) {
        EXPECT_EQ(after.size(), whole.size());
      }
      ASSERT_EQ(Fich({"index", "CARDS.fic"}), 0);
      if (c.allStored) {
        EXPECT_TRUE(files_.FileContents("CARDS.map") == wholeMap);
      }
    }
  }
}

TEST_F(CommandLineTest, AFailedWriteDuringIndexLeavesTheRecordsAndCanBeRepeated) {
  std::vector<std::string> records;
  for (int i = 0; i < 40; ++i) records.push_back("card " + std::to_string(i) + "\r");
  const std::string cards = testing::CardFileBytes("CARDS.fic", kLength, records);
  files_.PutFile("CARDS.fic", cards);
  ASSERT_EQ(Fich({"index", "CARDS.fic"}), 0);
  const std::string map = files_.FileContents("CARDS.map");
  // A failed flush has to give status 2 just as a failed write does, even when two calls of that
  // kind went through first.
  for (FileOp op : {FileOp::kWrite, FileOp::kFlush}) {
    for (int calls : {0, 1, 2}) {
      SCOPED_TRACE(calls);
      files_.FailAfter(op, calls, FileError::kNoSpace, MemoryFileServices::kEveryCall);
      std::string errors;
      const int status = Fich({"index", "CARDS.fic"}, &errors);
      files_.ClearFaults();
      EXPECT_EQ(status, 2);
      // rfind from position 0 matches only at the start, so nothing may be told ahead of this
      // line.
      EXPECT_EQ(errors.rfind("fich: CARDS.fic: ", 0), 0u) << errors;
      EXPECT_EQ(files_.FileContents("CARDS.fic"), cards);
      ASSERT_EQ(Fich({"index", "CARDS.fic"}), 0);
      // The rebuilt map must equal the first one byte for byte; the pair is then whole again for
      // the next round.
      EXPECT_EQ(files_.FileContents("CARDS.map"), map);
    }
  }
}

}  // namespace
}  // namespace fich
