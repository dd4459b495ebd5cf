#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/text_codec.h"
#include "shell/program_end.h"
#include "shell/start_up.h"
#include "testing/card_files.h"
#include "testing/memory_file_services.h"

namespace fich {
namespace {

using testing::FileOp;
using testing::MemoryFileServices;

constexpr int kLength = 64;

class CommandLineTest : public ::testing::Test {
 protected:
  // Runs `fich ARGS...` on the in-memory files; standard error in *errors.
  int Fich(std::vector<std::string> args, std::string* errors = nullptr) {
    args.insert(args.begin(), "fich");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    CommandHostParts host;
    host.files = &files_;
    host.folders = [](const std::string&) { return std::unique_ptr<FileServices>(); };
    host.initialiseState = InitialiseState;
    host.endProgram = EndProgram;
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

TEST_F(CommandLineTest, EachSubcommandHasItsOwnHelp) {
  std::set<std::string> texts;
  for (const char* command : {"find", "show", "export", "import", "index", "create"}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(Fich({command, "--help"}), 0);
    const std::string help = output_;
    EXPECT_EQ(help.rfind(std::string("Usage: fich ") + command + " ", 0), 0u) << help;
    EXPECT_NE(help.find("\nOptions"), std::string::npos);
    EXPECT_NE(help.find(std::string("Examples:\n  fich ") + command + " "), std::string::npos);
    EXPECT_TRUE(texts.insert(help).second);
    // -h is the same, wherever it stands among the arguments.
    EXPECT_EQ(Fich({command, "x", "-h"}), 0);
    EXPECT_EQ(output_, help);
  }
  // find's help tells the key's rules.
  ASSERT_EQ(Fich({"find", "--help"}), 0);
  for (const char* rule : {"joined by &", "| (one", "at least 3 characters", "lower case"}) {
    EXPECT_NE(output_.find(rule), std::string::npos) << rule;
  }
  EXPECT_TRUE(files_.FileNames().empty());
}

TEST_F(CommandLineTest, AKeyCutShortIsToldAsItIsRead) {
  files_.PutFile("CARDS.fic", testing::CardFileBytes("CARDS.fic", kLength, {"one two\r"}));
  ASSERT_EQ(Fich({"index", "CARDS.fic"}), 0);
  struct Case {
    std::string key;
    std::string read;  // empty: nothing told
    std::string why;
  };
  const Case cases[] = {
      {"ab&cdef", "ab", "a term before & or | needs at least 3 characters"},
      {"one&&two", "one&", "a term before & or | needs at least 3 characters"},
      {"one&two&six&ten&red", "one&two&six&ten", "a group holds at most 4 terms"},
      {"one|two|six|ten|red", "one|two|six|ten", "a key holds at most 4 groups"},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst", "a term holds at most 20 characters"},
      {"one\ttwo", "one", "a control character ends the key"},
      {"äàåçêëèïîìÄÅÉôöòûùÿÖÜ", "aaaceeeiiiaaeooouuyo", "a term holds at most 20 characters"},
      {"Ün&abc", "un", "a term before & or | needs at least 3 characters"},
      {"Müller&Straße", "", ""},
      {"One&", "one&", "an empty term is never found"},
      {"One Two&two|six", "", ""},
      {"one&two&six&ten", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string errors;
    Fich({"find", "-c", c.key, "CARDS.fic"}, &errors);
    EXPECT_EQ(errors, c.read.empty() ? ""
                                     : "fich: find: the key \"" + c.key + "\" is read as \"" +
                                           c.read + "\": " + c.why + "\n");
  }
}

TEST_F(CommandLineTest, FindTakesAUtf8KeyForFilesOfEitherEncoding) {
  files_.PutFile("OLD.fic", testing::CardFileBytes("OLD.fic", kLength,
                                                   {"Hans M\x81ller\r", "Anna Mueller\r"}));
  // A UTF-8 card file: marked in byte 24 of its source header.
  std::string utf8 =
      testing::CardFileBytes("NEW.fic", kLength, {"Hans Müller, Łódź\r", "Anna Mueller\r"});
  utf8[24] = 'U';
  files_.PutFile("NEW.fic", utf8);
  ASSERT_EQ(Fich({"index", "OLD.fic"}), 0);
  ASSERT_EQ(Fich({"index", "NEW.fic"}), 0);
  const struct {
    std::string key;
    std::string counts;
    std::string told;
  } cases[] = {
      {"müller", "OLD.fic:1\nNEW.fic:1\n", ""},
      // Accented capitals match exactly in code page 437.
      {"MÜLLER", "OLD.fic:0\nNEW.fic:1\n", ""},
      {"muller", "OLD.fic:0\nNEW.fic:1\n", ""},
      {"ŁÓDŹ", "OLD.fic:0\nNEW.fic:1\n",
       "fich: find: OLD.fic holds code page 437 text, which lacks a character of the key "
       "\"ŁÓDŹ\": nothing there can match it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::string errors;
    Fich({"find", "-c", c.key, "OLD.fic", "NEW.fic"}, &errors);
    EXPECT_EQ(output_, c.counts);
    EXPECT_EQ(errors, c.told);
  }
  EXPECT_EQ(Fich({"find", "München", "OLD.fic"}), 1);
}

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
  ASSERT_EQ(whole.size(), 256u + (3 + kLines) * kLength);

  // The import writes each run's records, then its map sectors: a fault at
  // any of those writes.
  for (int writes : {0, 1, 2, 3}) {
    SCOPED_TRACE(writes);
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

TEST_F(CommandLineTest, AUtf8TextIsImportedBlockByBlock) {
  // Lines of two- to four-byte characters, long enough for several blocks
  // of reading, so that characters are cut at the blocks' edges.
  const std::string words[] = {"Zoë", "Müller", "café", "€", "𝄞", "naïve"};
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; text.size() < 300000; ++i) {
    std::string line = std::to_string(i);
    for (int w = 0; w <= i % 5; ++w) line += " " + words[(i + w) % 6];
    lines.push_back(line + "\n");
    text += lines.back();
  }
  const std::string cards = testing::CardFileBytes("CARDS.fic", kLength, {});
  files_.PutFile("CARDS.fic", cards);
  files_.PutFile("rows.txt", text);
  ASSERT_EQ(Fich({"index", "CARDS.fic"}), 0);
  const std::string map = files_.FileContents("CARDS.map");
  std::string errors;
  ASSERT_EQ(Fich({"import", "--from-utf8", "rows.txt", "CARDS.fic"}, &errors), 0) << errors;
  const std::string whole = files_.FileContents("CARDS.fic");
  ASSERT_EQ(whole.size(), 256 + lines.size() * kLength);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string record;
    DecodeUtf8ToCp437(lines[i], Unmapped::kQuestionMark, &record);
    record.resize(kLength, '\0');
    ASSERT_EQ(whole.substr(256 + i * kLength, kLength), record) << i;
  }

  // A text that cannot be read to its end: the records of the blocks read
  // before the failure are stored, as a plain import stores them.
  files_.PutFile("CARDS.fic", cards);
  files_.PutFile("CARDS.map", map);
  files_.FailReadsOfByte("rows.txt", 250000, FileError::kIo);
  EXPECT_EQ(Fich({"import", "--from-utf8", "rows.txt", "CARDS.fic"}, &errors), 2);
  EXPECT_NE(errors.find("fich: CARDS.fic: Error reading file"), std::string::npos) << errors;
  const std::string cut = files_.FileContents("CARDS.fic");
  EXPECT_GT(cut.size(), 256u + 1000 * kLength);
  EXPECT_LT(cut.size(), whole.size());
  EXPECT_EQ(cut, whole.substr(0, cut.size()));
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
  // journal, records and sectors, the two that mark its journal done, the
  // second run's, the header again. Its syncs: the mark, each run's journal
  // and then its card file and index and its journal marked done, and at
  // the end the card file, the index and the header.
  struct Case {
    const char* name;
    void (*arrange)(MemoryFileServices&);
    bool allStored;  // the redo stored every record
    const char* told;
  };
  const Case cases[] = {
      {"a run's records write fails once",
       [](MemoryFileServices& f) { f.FailAfter(FileOp::kWrite, 2, FileError::kNoSpace); }, true,
       "fich: CARDS.fic: Error writing record: disk full\n"},
      {"a run's sectors write fails once",
       [](MemoryFileServices& f) { f.FailAfter(FileOp::kWrite, 8, FileError::kIo); }, true,
       "fich: CARDS.fic: Error writing record: input/output error\n"},
      {"a run's records write stores half, then the disk is full",
       [](MemoryFileServices& f) {
         f.ShortWriteAfter(7, 1000);
         f.FailAfter(FileOp::kWrite, 8, FileError::kNoSpace, MemoryFileServices::kEveryCall);
       },
       false, "fich: CARDS.fic: Import stopped at record 4100!\n"},
      // The run's journal undoes what its own undo could not: the index
      // stays whole. The first cut is that of the second run's journal.
      {"a run's records write stores half, then its undo fails",
       [](MemoryFileServices& f) {
         f.ShortWriteAfter(7, 1000);
         f.FailAfter(FileOp::kTruncate, 1, FileError::kIo);
       },
       false, "fich: CARDS.fic: Import stopped at record 4100!\n"},
      {"a run's sectors write stores half, then its undo fails",
       [](MemoryFileServices& f) {
         f.ShortWriteAfter(3, 1000);
         f.FailAfter(FileOp::kTruncate, 0, FileError::kIo);
       },
       false, "fich: CARDS.fic: Import stopped at record 4!\n"},
      // Tried again, the sync might work and the index be taken as whole.
      {"the card file's sync fails",
       [](MemoryFileServices& f) { f.FailAfter(FileOp::kFlush, 9, FileError::kIo); }, true,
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
  for (FileOp op : {FileOp::kWrite, FileOp::kFlush}) {
    for (int calls : {0, 1, 2}) {
      SCOPED_TRACE(calls);
      files_.FailAfter(op, calls, FileError::kNoSpace, MemoryFileServices::kEveryCall);
      std::string errors;
      const int status = Fich({"index", "CARDS.fic"}, &errors);
      files_.ClearFaults();
      EXPECT_EQ(status, 2);
      EXPECT_EQ(errors.rfind("fich: CARDS.fic: ", 0), 0u) << errors;
      EXPECT_EQ(files_.FileContents("CARDS.fic"), cards);
      ASSERT_EQ(Fich({"index", "CARDS.fic"}), 0);
      EXPECT_EQ(files_.FileContents("CARDS.map"), map);
    }
  }
}

TEST_F(CommandLineTest, CreateNeverEmptiesAFileThatHoldsBytes) {
  const std::string cards = testing::CardFileBytes("CARDS.fic", kLength, {"first\r", "second\r"});
  struct Case {
    const char* what;
    FileOp op;  // the call that fails, from the `calls`th on
    int calls;
    FileError error;
    std::string errors;
  };
  const Case cases[] = {
      {"the first open", FileOp::kOpen, 0, FileError::kIo, "fich: CARDS.fic: input/output error\n"},
      {"the first open refused", FileOp::kOpen, 0, FileError::kNoPermission,
       "fich: CARDS.fic: permission denied\n"},
      {"its size", FileOp::kSeek, 0, FileError::kIo, "fich: CARDS.fic: input/output error\n"},
      // Each later open finds the bytes again, or fails and says why.
      {"the second open", FileOp::kOpen, 1, FileError::kIo,
       "fich: CARDS.fic: the file exists and is not empty\n"},
  };
  for (const Case& c : cases) {
    for (int times : {1, MemoryFileServices::kEveryCall}) {
      SCOPED_TRACE(std::string(c.what) + (times == 1 ? ", once" : ", from then on"));
      files_.PutFile("CARDS.fic", cards);
      files_.FailAfter(c.op, c.calls, c.error, times);
      std::string errors;
      EXPECT_EQ(Fich({"create", "CARDS.fic", "--record-length", "64"}, &errors), 2);
      files_.ClearFaults();
      EXPECT_EQ(errors, c.errors);
      EXPECT_EQ(files_.FileContents("CARDS.fic"), cards);
      EXPECT_FALSE(files_.Exists("CARDS.map"));
    }
  }
}

TEST_F(CommandLineTest, CreateTakesAMissingOrEmptyFileOnly) {
  struct Case {
    const char* name;
    void (*arrange)(MemoryFileServices&);
    int status;
    std::string errors;
  };
  const Case cases[] = {
      {"MISSING.fic", [](MemoryFileServices&) {}, 0, ""},
      {"EMPTY.fic", [](MemoryFileServices& m) { m.PutFile("EMPTY.fic", ""); }, 0, ""},
      // Unbuilt, as a create cut off by a power cut leaves it.
      {"ZEROS.fic", [](MemoryFileServices& m) { m.PutFile("ZEROS.fic", std::string(256, '\0')); },
       0, ""},
      {"PART.fic", [](MemoryFileServices& m) { m.PutFile("PART.fic", "Fich Sourc"); }, 0, ""},
      {"TEXT.fic", [](MemoryFileServices& m) { m.PutFile("TEXT.fic", "Plain text"); }, 2,
       "fich: TEXT.fic: the file exists and is not empty\n"},
      {"FOLDER.fic", [](MemoryFileServices& m) { m.PutFolder("FOLDER.fic"); }, 2,
       "fich: FOLDER.fic: a folder, not a file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(files_);
    std::string errors;
    EXPECT_EQ(Fich({"create", c.name, "--record-length", "64"}, &errors), c.status);
    EXPECT_EQ(errors, c.errors);
    std::string index = c.name;
    index.replace(index.find('.'), std::string::npos, ".map");
    EXPECT_EQ(files_.Exists(index), c.status == 0);
    if (c.status == 0) {
      EXPECT_EQ(files_.FileContents(c.name), testing::SourceHeaderBytes(c.name, 64));
    } else if (c.name == std::string("TEXT.fic")) {
      EXPECT_EQ(files_.FileContents(c.name), "Plain text");
    }
  }
}

TEST_F(CommandLineTest, ASizeOrStartThatCannotBeLearntIsAnError) {
  // A card file with its index, a text file without one and one with one,
  // and the JSON lines of two records.
  std::vector<std::string> records;
  for (int i = 1; i <= 20; ++i) records.push_back("lemon card " + std::to_string(i) + "\r");
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "lemon line " + std::to_string(i) + "\n";
  files_.PutFile("CARDS.fic", testing::CardFileBytes("CARDS.fic", kLength, records));
  files_.PutFile("NOTES.txt", text);
  files_.PutFile("MAPPED.txt", text);
  files_.PutFile("in.jsonl", "{\"text\":\"one\"}\n{\"text\":\"two\"}\n");
  ASSERT_EQ(Fich({"index", "CARDS.fic"}), 0);
  ASSERT_EQ(Fich({"index", "MAPPED.txt"}), 0);
  std::map<std::string, std::string> fixture;
  for (const std::string& name : files_.FileNames()) fixture[name] = files_.FileContents(name);
  auto restore = [&] {
    for (const std::string& name : files_.FileNames()) {
      if (fixture.count(name) == 0) files_.Remove(name.c_str());
    }
    for (const auto& [name, bytes] : fixture) files_.PutFile(name, bytes);
  };
  const std::vector<std::vector<std::string>> commands = {
      {"export", "CARDS.fic"},
      {"show", "CARDS.fic", "3-5"},
      {"find", "lemon", "CARDS.fic"},
      {"find", "-c", "lemon", "NOTES.txt"},
      {"find", "-l", "lemon", "MAPPED.txt"},
      {"import", "NOTES.txt", "CARDS.fic"},
      {"import", "--json", "in.jsonl", "CARDS.fic"},
      {"index", "NOTES.txt"},
      {"index", "CARDS.fic"},
  };
  for (const std::vector<std::string>& args : commands) {
    restore();
    const int seeks = files_.Calls(FileOp::kSeek);
    const int reads = files_.Calls(FileOp::kRead);
    const int status = Fich(args);
    ASSERT_EQ(status, 0) << args[0] << " " << args[1];
    const std::string output = output_;
    std::map<std::string, std::string> done;
    for (const std::string& name : files_.FileNames()) done[name] = files_.FileContents(name);
    const int calls[] = {files_.Calls(FileOp::kSeek) - seeks, files_.Calls(FileOp::kRead) - reads};
    // Every seek or read that fails, once or from then on: the command
    // does what the clean run does, or ends with status 2 and a message.
    for (FileOp op : {FileOp::kSeek, FileOp::kRead}) {
      for (int n = 0; n < calls[op == FileOp::kSeek ? 0 : 1]; ++n) {
        for (int times : {1, MemoryFileServices::kEveryCall}) {
          SCOPED_TRACE(args[0] + " " + args[1] + ": " + (op == FileOp::kSeek ? "seek " : "read ") +
                       std::to_string(n + 1) +
                       (times == 1 ? " fails once" : " fails from then on"));
          restore();
          files_.FailAfter(op, n, FileError::kIo, times);
          std::string errors;
          const int faulted = Fich(args, &errors);
          files_.ClearFaults();
          std::map<std::string, std::string> left;
          for (const std::string& name : files_.FileNames()) {
            left[name] = files_.FileContents(name);
          }
          if (faulted == 2) {
            EXPECT_NE(errors.find("fich: "), std::string::npos);
          } else {
            EXPECT_EQ(faulted, status) << errors;
            EXPECT_EQ(output_, output);
            EXPECT_EQ(left, done);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace fich
