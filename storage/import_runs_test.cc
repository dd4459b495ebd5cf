/*
 * Runs text imports against in-memory files and compares the card file, its map and the messages
 * shown with what the texts should give. Most tests open a card file in slot 1 and a text in slot
 * 0, run the transfer or the import with prepared keys, then read the results back from the file
 * services. Small tables pin how a text is cut into pieces. The larger tests build the same
 * records a second way, record by record, and want both files equal byte for byte, also when a
 * fault stops the work. A fault is set once the files are open, so that opening them succeeds.
 */
#include "storage/import_runs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "storage/text_index.h"
#include "storage/transfers.h"
#include "testing/card_files.h"
#include "testing/test_session.h"
#include "testing/transfer_bench.h"

namespace fich {
namespace {

using testing::AtWaits;
using testing::FaultyFiles;
using testing::FileOp;
using testing::kWait;
using testing::MapOf;
using testing::OpenNewCardFile;
using testing::OpenWornCardFile;
using testing::Padded;
using testing::TestSession;
using Bench = testing::TransferBench;

// Each case gives the bytes of a text and the records expected after the one already there. The
// whole path is run through TransferBetweenFiles, with "PS" as the keys that answer it.
TEST(ImportRunsTest, ImportingATextFile) {
  struct Case {
    const char* name;
    std::string text;
    // Chooses how bytes are translated before they are stored. In the cases below, kind 3 swaps CR
    // and LF, and kind 2 turns the byte 8D into CR.
    int kind;
    // Compared with the byte as read. With kind 2 the 8D of "soft\x8d\nhard\r\n" is stored as CR
    // but ends nothing, so the LF after it stays and one record, "soft\r\nhard\r", comes out.
    int blockEnd;
    int length;  // of the card file's records
    std::vector<std::string> records;
  };
  // A piece's size is counted after translation. With a tab as the end, "x\t" loses its tab, is
  // one character and is left out, while "x\r" with CR as the end counts two and is stored. The
  // rule is for whole pieces: 32 'q' and a CR in records of 32 give a full record and then "\r"
  // alone, which is kept because it continues a piece.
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
    // The record "kept" shows that the import adds after what is there: an import that overwrote
    // or renumbered it would fail the comparison below.
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 1, "S.fic", c.length, {"kept"}));
    b.OpenText(0, "NOTES.TXT", c.text, c.kind, c.blockEnd);
    // Even as a move the text file must stay whole, which the comparison of NOTES.TXT with its
    // first contents checks.
    b.Run("PS", [](Session& x) { TransferBetweenFiles(x, TransferOperation::kMove); });
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.records.begin(), c.records.end());
    EXPECT_EQ(b.Records("S.fic", c.length), expected);
    EXPECT_EQ(b.t.files.FileContents("S.map"), MapOf("S.fic", c.length, expected));
    EXPECT_EQ(b.t.files.FileContents("NOTES.TXT"), c.text);
    EXPECT_TRUE(b.WaitRows().empty());
  }
}

// Calls ImportTextBlocks directly, so that the cuts between blocks fall just where the test wants
// them. The LF opening the second block and the one that is the whole third block are dropped,
// each following a CR that ended a piece. The LF opening the fourth follows an LF already dropped,
// so it begins "\nthree\r". The last LF is dropped too and leaves no piece.
TEST(ImportRunsTest, TheLineFeedOfACrLfEndBelongsToItAcrossBlocks) {
  // Each CR LF cut between two blocks; a lone LF further on stays.
  const std::vector<std::string> blocks = {"one\r", "\ntwo\r", "\n", "\nthree\r", "\n"};
  Bench b;
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 0, "P.fic", 100, {}));
  // Each byte stands for itself, so the records hold the bytes as given. Byte 1 would still be
  // dropped, as 1 is the mark for that, but the blocks hold none.
  uint8_t translated[256];
  for (int byte = 0; byte < 256; ++byte) translated[byte] = static_cast<uint8_t>(byte);
  size_t next = 0;
  // Neither result of the import is -1, so the check below also fails when the import was not run
  // at all.
  int imported = -1;
  b.Run("", [&](Session& x) {
    imported = ImportTextBlocks(x, 0, 13, translated, [&](const uint8_t** bytes) -> int64_t {
      if (next == blocks.size()) return 0;
      // A reference, not a copy: the pointer handed out must still be good after this function
      // returns, and `blocks` outlives the import.
      const std::string& block = blocks[next++];
      *bytes = reinterpret_cast<const uint8_t*>(block.data());
      return static_cast<int64_t>(block.size());
    });
  });
  EXPECT_EQ(imported, 1);
  EXPECT_EQ(b.Records("P.fic"), (std::vector<std::string>{"one\r", "two\r", "\nthree\r"}));
}

// The text makes the pieces "ab\r", "cd\r" and "ef\r", which would become records 2 to 4 after
// "kept". The number in the stop message is that of the record that could not be added: 3 when
// "ab\r" was stored first, 2 when nothing was.
TEST(ImportRunsTest, AnImportStopsAtAFailure) {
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
      // The first write takes the version off the index header, the second
      // writes the run's journal; the run's end cannot mark it done.
      {"record write",
       [](MemoryFileServices& f) {
         f.FailAfter(FileOp::kWrite, 2, FileError::kNoSpace, MemoryFileServices::kEveryCall);
       },
       {"Error writing record: disk full  ", "Error writing journal file: disk full  ",
        "Import stopped at record 2!  ", "Error saving to disk: disk full  ",
        "Index file must be built again!  "},
       {"kept"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 1, "S.fic", 100, {"kept"}));
    b.OpenText(0, "NOTES.TXT", "ab\rcd\ref\r", 1, 13);
    // Comes after both files are opened: the writes that FailAfter lets through are then counted
    // from the import's own first write.
    c.arrange(b.t.files);
    // One Enter for each message expected, since each waits for a key.
    b.Run(std::string("PS") + std::string(c.messages.size(), '\r'),
          [](Session& x) { TransferBetweenFiles(x, TransferOperation::kCopy); });
    EXPECT_EQ(b.WaitRows(), AtWaits(c.messages));
    EXPECT_EQ(b.Records("S.fic"), c.records);
  }
}

// About 200 KB of short CR LF lines, several read-ahead blocks' worth.
std::string ShortLines() {
  // A line takes 20 bytes and the digits of its number, 21 to 24 in all, so the 8400 lines make
  // 200,493 bytes. Without its LF the longest piece is 23 bytes and fits a record of 40, so that
  // no piece is cut.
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
  // Only for texts like those of ShortLines: pieces of one character are not left out here, long
  // ones are not cut, and text after the last CR is not returned. For "ab\r\ncd\r\n" and a size of
  // 5 the result is "ab\r" alone, as the second CR is at 6.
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

TEST(ImportRunsTest, ALargeImportMakesTheFilesOfRecordByRecordStores) {
  const std::string text = ShortLines();
  // Keeps the test meaningful if ShortLines is changed: a text within one block would not try the
  // passage from block to block. The present text is 3,885 bytes above this bound.
  ASSERT_GT(text.size(), 3 * 64 * 1024u);
  std::vector<std::string> expected = {"kept"};
  for (const std::string& piece : PiecesBefore(text, text.size())) expected.push_back(piece);
  Bench b;
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 1, "S.fic", 40, {"kept"}));
  b.OpenText(0, "NOTES.TXT", text, 1, 13);
  b.Run("PS", [](Session& x) { TransferBetweenFiles(x, TransferOperation::kCopy); });
  EXPECT_TRUE(b.WaitRows().empty());
  // A second session stores the same records without an import, and its two files are the standard
  // for the imported ones. They are compared whole, so a difference in a header or in the map
  // counts as much as one in a record.
  TestSession reference;
  InitialiseState(reference.session);
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(reference.session, 1, "S.fic", 40, expected));
  EXPECT_TRUE(b.t.files.FileContents("S.fic") == reference.files.FileContents("S.fic"));
  EXPECT_TRUE(b.t.files.FileContents("S.map") == reference.files.FileContents("S.map"));
  // Far fewer reads than bytes.
  EXPECT_LT(b.t.files.Calls(FileOp::kRead), static_cast<int>(text.size() / 2));
}

TEST(ImportRunsTest, AnUnreadableByteInABlockStopsTheImportThere) {
  const std::string text = ShortLines();
  // In the middle of the second block.
  const size_t bad = 100000;
  std::vector<std::string> expected = {"kept"};
  for (const std::string& piece : PiecesBefore(text, bad)) expected.push_back(piece);
  Bench b;
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 1, "S.fic", 40, {"kept"}));
  b.OpenText(0, "NOTES.TXT", text, 1, 13);
  b.t.files.FailReadsOfByte("NOTES.TXT", bad, FileError::kIo);
  b.Run("PS\r\r", [](Session& x) { TransferBetweenFiles(x, TransferOperation::kCopy); });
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
// With a length of 32, piece 7 is 19 bytes of words, 64 letters 'h' and a CR, 84 in all, and gives
// records of 32, 32 and 20 bytes. The 9000 pieces used below give 11,570 records, as 1285 of them
// take three.
Pieces MakePieces(int count, int length) {
  Pieces p;
  for (int n = 1; n <= count; ++n) {
    std::string piece = "card " + std::to_string(n) + " of the notes";
    if (n % 7 == 0) piece += std::string(2 * length, static_cast<char>('a' + n % 26));
    piece += '\r';
    p.text += piece;
    // Steps by the record length within one piece, so a new piece starts a new record even when
    // the last one was not full. No empty record follows a piece that fills its last record
    // exactly.
    for (size_t at = 0; at < piece.size(); at += length)
      p.records.push_back(piece.substr(at, length));
  }
  return p;
}

// Storing in runs must leave no trace in the files: they have to equal those of a card file given
// the same records from the start.
TEST(ImportRunsTest, AnImportInRunsMakesTheFilesOfRecordByRecordStores) {
  struct Case {
    const char* name;
    int length;
    int pieces;
    int stale;          // records cut off the file whose map bits remain
    // Tries pieces that store nothing at the end of a run: "\r\rx\r\r\ryz" holds four lone CRs,
    // which are left out, and gives "x\r" and "yz", the latter ended by the end of the file.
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
    // The map starts with bits of records that are gone, while the reference below starts without
    // any. Equal maps at the end therefore mean that the import cleared the old bits of the record
    // numbers it used again.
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
    // The progress line must end on the last record, counted with the three kept: 11,573 in the
    // first case. A count left at the start of the last run would fail here.
    EXPECT_EQ(b.t.Row(2),
              Padded("Adding Record # " + std::to_string(expected.size()) + " in S[S.fic]"));
  }
}

// The expected outcome is not written down but produced: records are stored one by one under a
// fault, then the import meets the same fault on equal files. It must keep the same records, leave
// both files byte for byte the same and tell the same errors, with its own messages put in
// between.
TEST(ImportRunsTest, AnImportInRunsStopsWhereRecordByRecordStoresStop) {
  using testing::MemoryFileServices;
  constexpr int kLength = 32;
  // Three records kept and the map bits of 45 cut off: map sectors 0 to 3
  // exist before the import.
  const std::vector<std::string> kept = {"kept one", "kept two", "kept three"};
  constexpr int kStale = 45;
  const Pieces p = MakePieces(9000, kLength);
  // The fault is set by a function so that the same one can be applied to both sets of files, each
  // time just after the card file is opened.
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
    // Declared after the files it is given, and so destroyed before them.
    Bench r;
    r.UseFiles(oneByOneFiles);
    ASSERT_NO_FATAL_FAILURE(OpenWornCardFile(r.s, kLength, kept, kStale));
    c.arrange(oneByOneFiles);
    // Keys for both messages; the store may give only its own.
    r.t.keys.Add(std::string(2, '\r'));
    r.t.RunUntilEnd([&](Session& x) {
      for (const std::string& record : p.records) {
        // Clears the buffer first, so that zero bytes follow a record shorter than the one before
        // it. Left-over bytes would otherwise be stored and make the files differ from the
        // import's.
        ClearBuffer(kLength + 1, x.storage.recordBuffer);
        std::memcpy(x.storage.recordBuffer, record.data(), record.size());
        if (AppendRecord(x, 1) == 0) break;
      }
      // Also reached after a failed store, as an import too puts the records added on disk when it
      // stops. Without it the commit's message would be lacking from the expected ones.
      CommitSlotWrites(x, 1);
    });
    // The store's message, then the commit's.
    ASSERT_GE(r.WaitRows().size(), 1u);
    // The record that failed is the one after the last kept. Had the fault not struck, all 11,573
    // records would be there and this would be 11,574, which the next check refuses.
    const long stoppedAt = static_cast<long>(RecordCount(r.s, 1)) + 1;
    EXPECT_LT(stoppedAt, static_cast<long>(kept.size() + p.records.size()));
    std::vector<std::string> told = r.WaitRows();
    // The import tells its stop between the store's error and the commit's, hence the second
    // place. The check above makes sure that there is a first message to put it after.
    told.insert(told.begin() + 1,
                Padded("Import stopped at record " + std::to_string(stoppedAt) + "!  " + kWait));
    // An index header still marked is refused by the next Open.
    if (r.s.storage.slots[1].indexMark != IndexMark::kNone) {
      told.push_back(Padded(std::string("Index file must be built again!  ") + kWait));
    }

    FaultyFiles importFiles;
    Bench b;
    b.UseFiles(importFiles);
    ASSERT_NO_FATAL_FAILURE(OpenWornCardFile(b.s, kLength, kept, kStale));
    b.OpenText(0, "NOTES.TXT", p.text, 1, 13);
    c.arrange(importFiles);
    int imported = -1;
    // As many Enters as messages expected, those of the import itself included.
    b.Run(std::string(told.size(), '\r'), [&](Session& x) { imported = ImportTextFile(x, 0, 1); });
    EXPECT_EQ(imported, 0);
    EXPECT_EQ(b.WaitRows(), told);
    EXPECT_TRUE(importFiles.FileContents("S.fic") == oneByOneFiles.FileContents("S.fic"));
    EXPECT_TRUE(importFiles.FileContents("S.map") == oneByOneFiles.FileContents("S.map"));
    // Both benches return to their own files while the faulty ones still exist, so neither is left
    // using them when the case ends.
    b.UseFiles(b.t.files);
    r.UseFiles(r.t.files);
  }
}

// `text` `n` times over.
std::string Repeated(const std::string& text, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += text;
  return all;
}

// A UTF-8 text either keeps its bytes or is converted, depending on the card file's encoding. The
// encodings and the start of the text are set by hand in the slots once the files are open.
TEST(ImportRunsTest, AUtf8TextKeepsItsBytesOrIsConverted) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string e = "\xC3\xA9";  // é
  constexpr TextEncoding k437 = TextEncoding::kCodePage437;
  constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
  struct Case {
    const char* name;
    std::string text;
    // Where the text begins in its file: 3 skips the three bytes of the mark, 0 is for a text
    // without one.
    int textStart;
    TextEncoding card;
    int length;
    std::vector<std::string> records;
    std::vector<std::string> messages;
  };
  // In the converted case "e" and the accent after it become the single byte 82. Of the six Greek
  // letters the first four have no byte in the code page and become '?', and the last two become
  // EB and E0, hence the count of 4. The count is of characters, not bytes: the three bytes before
  // " east" make one '?' and the singular message.
  const Case cases[] = {
      {"into a UTF-8 file as it is, its mark left out",
       bom + "Zo\xC3\xAB\r\n\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\r\n",
       3,
       kUtf8,
       100,
       {"Zo\xC3\xAB\r", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\r"},
       {}},
      // 1 + 15 characters of two bytes fill 31 bytes: the 16th goes on in
      // the next record, whole.
      {"a long piece goes on at a character's start",
       "a" + Repeated(e, 20) + "\r",
       0,
       kUtf8,
       32,
       {"a" + Repeated(e, 15), Repeated(e, 5) + "\r"},
       {}},
      {"into a code page 437 file composed and converted",
       bom + "cafe\xCC\x81\r\n\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\r\n",
       3,
       k437,
       100,
       {"caf\x82\r", "????\xEB\xE0\r"},
       {"4 characters had no code page 437 byte and became ?  "}},
      {"one character replaced",
       "\xE6\x9D\xB1 east\r",
       0,
       k437,
       100,
       {"? east\r"},
       {"1 character had no code page 437 byte and became ?  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(b.s, 1, "S.fic", c.length, {"kept"}));
    b.s.storage.slots[1].encoding = c.card;
    b.OpenText(0, "NOTES.TXT", c.text, kAsciiText, '\r');
    b.s.storage.slots[0].encoding = kUtf8;
    b.s.storage.slots[0].textStart = static_cast<int16_t>(c.textStart);
    b.Run("PS" + std::string(c.messages.size(), '\r'),
          [](Session& x) { TransferBetweenFiles(x, TransferOperation::kCopy); });
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.records.begin(), c.records.end());
    EXPECT_EQ(b.Records("S.fic", c.length), expected);
    EXPECT_EQ(b.WaitRows(), AtWaits(c.messages));
  }
}

// The "e" has to be held back until the next bytes show whether a mark follows, and the last
// character is complete only at the third of its bytes. Ten blocks of one byte must come out as
// six bytes.
TEST(ImportRunsTest, AConvertedTextComposesAcrossItsBlocks) {
  // One byte a block: a character and its mark arrive apart.
  const std::string text = "cafe\xCC\x81 \xE6\x9D\xB1";
  size_t at = 0;
  TextBlocks oneByte = [&](const uint8_t** bytes) -> int64_t {
    if (at == text.size()) return 0;
    *bytes = reinterpret_cast<const uint8_t*>(text.data()) + at++;
    return 1;
  };
  int64_t replaced = 0;
  // `oneByte` and `replaced` are declared earlier and so outlive the converter that works with
  // them.
  TextBlocks converted = Cp437FromUtf8(oneByte, &replaced);
  std::string out;
  for (;;) {
    const uint8_t* bytes = nullptr;
    const int64_t n = converted(&bytes);
    ASSERT_GE(n, 0);
    if (n == 0) break;
    // Copied before the next call, so the test does not depend on how long the converter's bytes
    // stay good.
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  }
  EXPECT_EQ(out, "caf\x82 ?");
  // The accent was joined to its letter and is not counted; the one character replaced counts
  // once, though its bytes came in three blocks.
  EXPECT_EQ(replaced, 1);
}

}  // namespace
}  // namespace fich
