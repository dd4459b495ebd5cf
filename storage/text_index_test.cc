/*
 * Checks the text-file questions, the byte translation and the index build on files held in
 * memory, with scripted keys and recorded screens. Small files have single bytes and map bits of
 * their index examined; larger ones are built in runs and compared with the index that
 * RecordByRecordIndex makes from the same bytes, one record at a time. Other tests make a chosen
 * file call fail, or bring a termination request at a chosen poll, and look at what is left on
 * disk. Faults are set only once the source file is open in slot 0, so their counts start with the
 * code under test.
 */
#include "storage/text_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using namespace std::string_literals;
using testing::DumpRow;
using testing::FileOp;
using testing::ProgramEnded;
using testing::TestSession;

// The map word of three letters, from 0 to 250 for the plain letters used here. For "cat" it is
// (9900 + 970 + 116) % 251 = 10986 % 251 = 193. The highest word ends at byte 501, so a map fits
// in a 512-byte sector.
constexpr int Hash(char a, char b, char c) { return (100 * a + 10 * b + c) % 251; }

// Whether record bit j is set in word h of the sector at `offset`.
bool Bit(const std::string& index, int64_t offset, int h, int j) {
  // A word is stored low byte first: word 193 lies in bytes 386 and 387 of its sector. Each char
  // passes through uint8_t because a signed char with its high bit set would otherwise spread that
  // bit over the upper half of the word.
  uint16_t word = static_cast<uint16_t>(static_cast<uint8_t>(index[offset + 2 * h]) |
                                        static_cast<uint8_t>(index[offset + 2 * h + 1]) << 8);
  return (word & mapBitMask[j]) != 0;
}

TEST(ControlTranslationTest, ControlCharactersPerKind) {
  TestSession t;
  FillControlTranslation(t.session);
  struct Case {
    int kind;
    uint8_t byte;
    uint8_t shown;
  };
  // The high bit goes before the translation: 0x8A becomes 10, which WordPerfect swaps to 13, and
  // 0xE5 becomes 0x65, the letter e.
  const std::vector<Case> cases = {
      {1, 10, 10},    {1, 13, 13},   {2, 10, 10},   {2, 13, 13},   {3, 10, 13},
      {3, 13, 10},                                               // WordPerfect swaps them
      {1, 9, 1},      {2, 9, 1},     {3, 0, 1},     {1, 31, 1},  // dropped
      {2, 0xE5, 'e'}, {1, '~', '~'}, {1, ' ', ' '}, {1, 0x8D, 13}, {3, 0x8A, 13},  // high bit first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranslateTextByte(t.session, c.kind, c.byte), c.shown)
        << "kind " << c.kind << " byte " << int(c.byte);
  }
}

TEST(AskTextFileKindTest, KindAndEndOfBlock) {
  struct Case {
    std::string keys;
    int result;
    int textKind;
    int blockEnd;
  };
  // Strings holding a zero byte need the s suffix, or they would end at it. The first of them is
  // split after \0 because the digits 1 and 2 would otherwise join it as one octal escape. In that
  // case x and 4 are ignored, the zero takes the 1 with it as its scan code, and the 2 picks
  // WordStar.
  const std::vector<Case> cases = {
      {"1\r", 1, 1, 13},
      {"2\r", 1, 2, 13},
      {"3\r", 1, 3, 10},
      {"3~", 1, 3, 126},
      {"1\x1b", 1, 1, 27},
      // Other keys are ignored; an extended key whole, its scan code too.
      {"x4\0"
       "12\r"s,
       1, 2, 13},
      // An extended key at the end-of-block question gives 0 and its scan
      // code is read with it.
      {"1\0H"s, 1, 1, 0},
      {"\x1b", 27, 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TestSession t;
    FileSlot& f = t.session.storage.slots[0];
    // A DOS text: Enter gives CR.
    t.files.PutFile("T.TXT", "a line\r\n");
    f.sourceHandle = t.files.Open("T.TXT");
    // Both fields start at 9, which no case gives as an answer, so the Esc case can show that they
    // were left alone.
    f.textKind = 9;
    f.blockEnd = 9;
    t.keys.Add(c.keys);
    t.keys.RecordScreens(true);
    EXPECT_EQ(AskTextFileKind(t.session, 0), c.result);
    EXPECT_EQ(t.keys.remaining(), 0u);
    EXPECT_EQ(f.textKind, c.textKind);
    // Esc at this second question is no way out: it is taken as the end-of-block character itself,
    // 27, and the result is still 1.
    EXPECT_EQ(f.blockEnd, c.blockEnd);
    EXPECT_EQ(DumpRow(t.keys.screens()[0], 2),
              "File type:  1.ASCII    2.WordStar    3.WordPerfect " + std::string(29, ' '));
    EXPECT_EQ(DumpRow(t.keys.screens()[0], 51), "cursor 2 66");
  }
}

TEST(AskTextFileKindTest, TheEndOfBlockDefaultIsTheFilesOwnLineEnd) {
  // Sized for the two border cases. "a\n" and 4,094 of these put the carriage return at offset
  // 4,096, just outside the sample; with 4,093 it lands at offset 4,095, the last byte looked at,
  // and the default changes from LF to CR.
  const std::string lines(4095, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::string keys;
    int blockEnd;
    std::string named;  // the default the prompt names
  };
  const std::vector<Case> cases = {
      {"CR LF", "one\r\ntwo\r\n", "1\r", 13, "CR"},
      {"LF alone", "one\ntwo\n", "1\r", 10, "LF"},
      {"LF alone, WordStar", "one\ntwo\n", "2\r", 10, "LF"},
      {"CR alone", "one\rtwo\r", "1\r", 13, "CR"},
      {"no line end", "one two", "1\r", 13, "CR"},
      {"empty", "", "1\r", 13, "CR"},
      // Offsets from 0: the sample ends before byte 4,096.
      {"CR at byte 4,096", "a\n" + lines.substr(1) + "\r", "1\r", 10, "LF"},
      {"CR at byte 4,095", "a\n" + lines.substr(2) + "\r", "1\r", 13, "CR"},
      // WordPerfect ends its paragraphs with a line feed, whatever else
      // the file holds.
      {"WordPerfect", "one\r\ntwo\r", "3\r", 10, "LF"},
      {"a key of its own", "one\ntwo\n", "1~", '~', "LF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession t;
    FileSlot& f = t.session.storage.slots[0];
    t.files.PutFile("NOTES.TXT", c.bytes);
    f.sourceHandle = t.files.Open("NOTES.TXT");
    t.keys.Add(c.keys);
    t.keys.RecordScreens(true);
    EXPECT_EQ(AskTextFileKind(t.session, 0), 1);
    EXPECT_EQ(t.keys.remaining(), 0u);
    EXPECT_EQ(f.blockEnd, c.blockEnd);
    // One screen is recorded for each key read, so the second one shows the end-of-block question
    // while it waits for its answer.
    ASSERT_EQ(t.keys.screens().size(), 2u);
    EXPECT_EQ(DumpRow(t.keys.screens()[1], 2),
              testing::Padded("End of Block Character (press <enter> for " + c.named + "): "));
    EXPECT_EQ(DumpRow(t.keys.screens()[1], 51), "cursor 2 69");
    EXPECT_EQ(t.files.FileContents("NOTES.TXT"), c.bytes);
  }
}

class IndexSourceFileTest : public ::testing::Test {
 protected:
  IndexSourceFileTest() {
    InitialiseState(s);
    FillControlTranslation(s);
    t.keys.RecordScreens(true);
  }

  FileSlot& Slot() { return s.storage.slots[0]; }

  // Slot 0 holds the ASCII text file NOTES.TXT with `bytes`, as the Open
  // flow leaves it before indexing.
  void TextFile(const std::string& bytes) {
    t.files.PutFile("NOTES.TXT", bytes);
    FileSlot& f = Slot();
    std::strcpy(f.fileName, "NOTES.TXT");
    f.fileType = FileType::kTextFile;
    f.textKind = 1;
    f.blockEnd = 13;
    f.recordLength = 256;
    f.recordBase = 0;
    f.sourceHandle = t.files.Open("NOTES.TXT");
  }

  int Index(const std::string& keys = "") {
    t.keys.Add(keys);
    int result = -1;
    // Running out of scripted keys ends the program by an exception. It is turned into a test
    // failure with the last screen, and the result stays -1, which is neither success nor a
    // reported error.
    try {
      result = IndexSourceFile(s, 0, image);
    } catch (const ProgramEnded& end) {
      ADD_FAILURE() << "ran out of keys:\n" << end.screen;
    }
    EXPECT_EQ(t.keys.remaining(), 0u);
    return result;
  }

  // Must stay declared before `s`, which refers into it: members are initialised in the order of
  // their declaration.
  TestSession t;
  Session& s = t.session;
  uint8_t image[kHeaderImageSize];
};

TEST(AskTextFileKindTest, AStartThatCannotBeReadIsNoLineEnd) {
  for (FileOp op : {FileOp::kSeek, FileOp::kRead}) {
    SCOPED_TRACE(op == FileOp::kSeek ? "seek" : "read");
    TestSession t;
    FileSlot& f = t.session.storage.slots[0];
    t.files.PutFile("NOTES.TXT", "one\ntwo\n");
    f.sourceHandle = t.files.Open("NOTES.TXT");
    f.blockEnd = 9;
    // No call is let through first, so the very first seek or read fails. The 1 then answers the
    // kind question and the Enter acknowledges the error message, because the end-of-block
    // question is never reached.
    t.files.FailAfter(op, 0, FileError::kIo);
    t.keys.Add("1\r");
    t.keys.RecordScreens(true);
    EXPECT_EQ(AskTextFileKind(t.session, 0), 0);
    EXPECT_EQ(t.keys.remaining(), 0u);
    EXPECT_EQ(f.blockEnd, 9);
    EXPECT_EQ(DumpRow(t.keys.screens().back(), 2),
              testing::Padded("Error reading text file: input/output error  "
                              "Press <enter> to continue "));
  }
}

TEST_F(IndexSourceFileTest, ATextFileIsIndexedUpToItsLastPartialBlock) {
  // 1,000 bytes make four blocks, the last of 232 bytes. "cat" lies in the first block and
  // "zebra", at offset 900, in the fourth; four records need one map sector, so the index is 512 +
  // 512 bytes.
  std::string text(1000, ' ');
  text.replace(10, 3, "cat");
  text.replace(900, 5, "zebra");
  TextFile(text);
  ASSERT_EQ(Index(), 1);
  std::string index = t.files.FileContents("NOTES.map");
  ASSERT_EQ(index.size(), 1024u);
  EXPECT_EQ(index.substr(0, 16), "Fich Index  V1.0");
  EXPECT_EQ(index.substr(20, 4), std::string(4, '\0'));
  // Bytes 25 and 26 repeat the slot's text kind, as a digit, and its end-of-block character.
  EXPECT_EQ(index[25], '1');
  EXPECT_EQ(index[26], 13);
  // Records 1 to 4: the fourth is the block of bytes 768-999, and the
  // third reads on into it.
  const int zeb = Hash('z', 'e', 'b');
  const int cat = Hash('c', 'a', 't');
  EXPECT_TRUE(Bit(index, 512, cat, 1));
  EXPECT_FALSE(Bit(index, 512, cat, 2));
  EXPECT_FALSE(Bit(index, 512, zeb, 2));
  EXPECT_TRUE(Bit(index, 512, zeb, 3));
  EXPECT_TRUE(Bit(index, 512, zeb, 4));
  EXPECT_FALSE(Bit(index, 512, zeb, 5));
  EXPECT_EQ(t.Row(2).substr(0, 21), "Indexing Record:   4 ");
  EXPECT_EQ(t.files.FileContents("NOTES.TXT"), text);
  EXPECT_EQ(Slot().indexHandle, kNoHandle);
  // The source file is still open after the build and is the only handle left, so the index file
  // was closed.
  EXPECT_EQ(t.files.OpenHandles(), std::vector<FileHandle>{Slot().sourceHandle});
}

TEST_F(IndexSourceFileTest, IndexSizeFollowsTheBlockCount) {
  // size of the text file -> size of its index
  const std::vector<std::pair<int, size_t>> cases = {
      {0, 512}, {100, 1024}, {15 * 256, 1024}, {15 * 256 + 1, 1536}};
  for (const auto& [size, indexSize] : cases) {
    SCOPED_TRACE(size);
    TestSession fresh;
    InitialiseState(fresh.session);
    FileSlot& f = fresh.session.storage.slots[0];
    fresh.files.PutFile("NOTES.TXT", std::string(size, 'a'));
    std::strcpy(f.fileName, "NOTES.TXT");
    f.fileType = FileType::kTextFile;
    f.textKind = 2;
    f.recordLength = 256;
    f.sourceHandle = fresh.files.Open("NOTES.TXT");
    ASSERT_EQ(IndexSourceFile(fresh.session, 0, image), 1);
    EXPECT_EQ(fresh.files.FileContents("NOTES.map").size(), indexSize);
  }
}

TEST_F(IndexSourceFileTest, ACardFileIndexIsRebuiltAsItsRecordsBuiltIt) {
  // CARDS.fic with 20 records of 100 bytes, its map built record by record.
  FileSlot& f = Slot();
  f.rightMargin = 60;
  std::vector<std::string> records;
  for (int n = 1; n <= 20; ++n) {
    // Records 7 and 14 are empty, so the rebuild also meets records that have no text to map.
    records.push_back(n % 7 != 0 ? "Record " + std::to_string(n) + " of the London cards\r" : "");
  }
  ASSERT_NO_FATAL_FAILURE(testing::OpenNewCardFile(s, 0, "CARDS.fic", 100, records));
  std::string built = t.files.FileContents("CARDS.map");
  ASSERT_EQ(built.size(), 1536u);
  // The index is closed and removed so that what is read below can only come from the rebuild.
  t.files.Close(f.indexHandle);
  f.indexHandle = kNoHandle;
  t.files.Remove("CARDS.map");
  std::string source = t.files.FileContents("CARDS.fic");

  f.recordLength = 256;  // as the Open flow sets it; the header tells 100
  ASSERT_EQ(Index(), 1);
  std::string rebuilt = t.files.FileContents("CARDS.map");
  ASSERT_EQ(rebuilt.size(), built.size());
  // Only the map is compared whole, from byte 512 on; the header is checked by the fields below,
  // among them the record length, right-aligned in five characters.
  EXPECT_EQ(rebuilt.substr(512), built.substr(512));
  EXPECT_EQ(rebuilt.substr(30, 5), "  100");
  EXPECT_EQ(rebuilt.substr(20, 4), std::string(4, '\0'));
  EXPECT_EQ(f.recordLength, 100);
  EXPECT_EQ(t.files.FileContents("CARDS.fic"), source);
}

TEST_F(IndexSourceFileTest, AReadOnlyFileGetsAnIndexOfItsOwn) {
  // Only the index file is written, so a file the slot may not write can
  // be indexed: its records and their map stay together.
  FileSlot& f = Slot();
  ASSERT_NO_FATAL_FAILURE(testing::OpenNewCardFile(s, 0, "CARDS.fic", 100, {"The cat"}));
  const std::string built = t.files.FileContents("CARDS.map");
  const std::string source = t.files.FileContents("CARDS.fic");
  CloseSlotFiles(s, 0);
  t.files.Remove("CARDS.map");
  t.files.SetReadOnly("CARDS.fic");
  f.sourceHandle = t.files.OpenForReading("CARDS.fic");
  f.readOnly = true;
  ASSERT_EQ(Index(), 1);
  EXPECT_EQ(t.files.FileContents("CARDS.map").substr(512), built.substr(512));
  EXPECT_EQ(t.files.FileContents("CARDS.fic"), source);
  EXPECT_TRUE(f.readOnly);
}

TEST_F(IndexSourceFileTest, AFailureStopsTheIndexingAndLeavesNoMapToTrust) {
  struct Case {
    const char* what;
    void (*fault)(testing::MemoryFileServices&);
    std::string message;
    bool created;    // the index file was created
    int record = 0;  // the record being mapped when it failed; 0 for none
  };
  // A count is the number of calls let through before the failing one. Write 0 is the first header
  // and write 1 the sectors of the whole run. If write 1 succeeds, write 2 is the final header; if
  // it fails, write 2 is record 1's own sector and write 3 record 2's. Reads go the same way: read
  // 0 is the run, read 1 record 1, read 2 record 2.
  const std::vector<Case> cases = {
      {"index create",
       [](testing::MemoryFileServices& m) { m.FailAfter(FileOp::kCreate, 0, FileError::kNoSpace); },
       "Unable to open index file!  ", false},
      {"header write",
       [](testing::MemoryFileServices& m) { m.FailAfter(FileOp::kWrite, 0, FileError::kNoSpace); },
       "ERROR in storing index file header!  ", true},
      {"source size",
       [](testing::MemoryFileServices& m) { m.FailAfter(FileOp::kSeek, 1, FileError::kIo); },
       "Error reading source file: input/output error  ", true},
      // The run's read fails, and so does the second record's read when
      // the run is read again record by record.
      {"second record read",
       [](testing::MemoryFileServices& m) {
         m.FailAfter(FileOp::kRead, 0, FileError::kIo);
         m.FailAfter(FileOp::kRead, 2, FileError::kIo);
       },
       "Error reading record: input/output error  ", true, 2},
      // The run's sectors fail, then the second record's own sector.
      {"second sector write",
       [](testing::MemoryFileServices& m) {
         m.FailAfter(FileOp::kWrite, 1, FileError::kNoSpace);
         m.FailAfter(FileOp::kWrite, 3, FileError::kNoSpace);
       },
       "Error writing index file: disk full  ", true, 2},
      {"short sector write",
       [](testing::MemoryFileServices& m) {
         m.ShortWriteAfter(1, 300);
         m.ShortWriteAfter(2, 300);
       },
       "Error writing index file: incomplete write  ", true, 1},
      {"final header write",
       [](testing::MemoryFileServices& m) { m.FailAfter(FileOp::kWrite, 2, FileError::kNoSpace); },
       "ERROR in storing index file header!  ", true, 4},
      {"flush",
       [](testing::MemoryFileServices& m) { m.FailAfter(FileOp::kFlush, 1, FileError::kIo); },
       "Error saving to disk: input/output error  ", true},
      {"folder entry",
       [](testing::MemoryFileServices& m) { m.FailAfter(FileOp::kFlushFolder, 0, FileError::kIo); },
       "Error saving to disk: input/output error  ", true},
  };
  // Four records in a single sector, so that the build is one run and the call counts above hold.
  const std::string text(1000, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession fresh;
    InitialiseState(fresh.session);
    FileSlot& f = fresh.session.storage.slots[0];
    fresh.files.PutFile("NOTES.TXT", text);
    std::strcpy(f.fileName, "NOTES.TXT");
    f.fileType = FileType::kTextFile;
    f.textKind = 1;
    f.recordLength = 256;
    f.sourceHandle = fresh.files.Open("NOTES.TXT");
    c.fault(fresh.files);
    fresh.keys.Add("\r");
    fresh.keys.RecordScreens(true);
    EXPECT_EQ(IndexSourceFile(fresh.session, 0, image), 0);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    ASSERT_FALSE(fresh.keys.screens().empty());
    // rfind from position 0 finds the text only at the start of the row, so this tests a prefix
    // and leaves the rest of the row open.
    EXPECT_EQ(DumpRow(fresh.keys.screens().back(), 2).rfind(c.message, 0), 0u)
        << DumpRow(fresh.keys.screens().back(), 2);
    if (c.record != 0) {
      EXPECT_EQ(f.currentRecord, c.record);
    }
    EXPECT_EQ(f.indexHandle, kNoHandle);
    EXPECT_EQ(fresh.files.OpenHandles(), std::vector<FileHandle>{f.sourceHandle});
    // What is left of the index is never taken for a whole one.
    EXPECT_EQ(fresh.files.Exists("NOTES.map"), c.created);
    std::string index = fresh.files.FileContents("NOTES.map");
    // Byte 13 is the 1 of "V1.0", which a finished header holds. The length is tested first so
    // that the byte is read only where a whole header exists; this covers the case in which no
    // index file was created.
    EXPECT_TRUE(index.size() < 512 || index[13] != '1');
    EXPECT_EQ(fresh.files.FileContents("NOTES.TXT"), text);
  }
}

// A file to index, its bytes made up of words, separators, line ends and
// bytes with the high bit, the same for every build.
struct IndexedFile {
  const char* what;
  int recordLength;  // 0 for a text file
  int count;         // records of a card file; bytes of a text file
  // This and the next field count only for text files; card files ignore them.
  int textKind = 1;
  int blockEnd = 13;
};

// A fixed generator rather than a random one: the same size and seed give the same bytes, which
// lets two sessions hold equal files. Unsigned arithmetic wraps at 32 bits by definition, so the
// result does not depend on the platform.
std::string MadeUpBytes(int64_t size, uint32_t seed) {
  static const char kPieces[] = "aAbcdeSTxyz\xc1\xe5 \r\n.0\x8d";
  std::string bytes;
  uint32_t x = seed;
  while (static_cast<int64_t>(bytes.size()) < size) {
    x = x * 1103515245u + 12345u;
    // The choice is made from the upper bits, since the lowest bits of such a generator repeat
    // after very few steps. The 1 taken off the size keeps the literal's closing zero from being
    // chosen.
    bytes += kPieces[(x >> 16) % (sizeof kPieces - 1)];
  }
  return bytes;
}

// The source file of `c` as NOTES.TXT or CARDS.fic in slot 0 of `s`.
void PutIndexedFile(TestSession& t, const IndexedFile& c) {
  FileSlot& f = t.session.storage.slots[0];
  if (c.recordLength == 0) {
    t.files.PutFile("NOTES.TXT", MadeUpBytes(c.count, 7));
    std::strcpy(f.fileName, "NOTES.TXT");
    f.fileType = FileType::kTextFile;
    f.textKind = static_cast<int16_t>(c.textKind);
    f.blockEnd = static_cast<int16_t>(c.blockEnd);
    f.recordLength = 256;
  } else {
    std::vector<std::string> records;
    for (int n = 1; n <= c.count; ++n) {
      // Some records fill their slot, with no zero byte after the text.
      const int size = n % 5 == 0 ? c.recordLength : n % c.recordLength;
      std::string text = MadeUpBytes(size, n);
      // Puts zero bytes inside the text as well, so that a build has to treat text after a zero as
      // the single-record build does.
      std::replace(text.begin(), text.end(), '.', '\0');
      records.push_back(text);
    }
    t.files.PutFile("CARDS.fic", testing::CardFileBytes("CARDS.fic", c.recordLength, records));
    std::strcpy(f.fileName, "CARDS.fic");
    // Wrong on purpose for most cards, as after the Open flow: both builds have to take the real
    // length from the file's header.
    f.recordLength = 256;
  }
  f.sourceHandle = t.files.Open(f.fileName);
}

// The index of the file in slot 0 built as each record's own commit maps
// it: record by record, each sector read and written on its own, with the
// counter shown as the build shows it; up to record `last` when it is not
// 0.
std::string RecordByRecordIndex(TestSession& t, int32_t last = 0) {
  Session& s = t.session;
  FileSlot& f = s.storage.slots[0];
  if (f.fileType != FileType::kTextFile) {
    EXPECT_EQ(ReadHeaders(s, 0, HeadersToRead::kSource), 1);
  }
  EXPECT_EQ(OpenIndexFile(s, IndexOpen::kBuild, 0), 1);
  // Blank bytes keep the header's place, so that the map starts at byte 512. They are never filled
  // in, so a finished index may be compared with this one only from byte 512 on, while an index
  // cut short can be compared whole.
  EXPECT_EQ(t.files.Write(f.indexHandle, std::string(512, '\0').data(), 512), 512);
  ShowOnRow(s, 2, "Indexing Record:");
  const int32_t count = last != 0 ? last : RecordCount(s, 0);
  for (int32_t n = 1; n <= count; ++n) {
    // ReadRecord is given only the slot, so the record to read has to be set here first.
    f.currentRecord = n;
    EXPECT_EQ(ReadRecord(s, 0), 1);
    // The counter is drawn just as the build draws it, because the screens of both sessions are
    // compared afterwards.
    SetCursor(s, 2, 19);
    PrintText(s, "%ld", static_cast<long>(n));
    EXPECT_EQ(BuildRecordMap(s, 0, n), 1);
  }
  t.files.Close(f.indexHandle);
  f.indexHandle = kNoHandle;
  char name[kIndexNameSize];
  MakeIndexFileName(f.fileName, name);
  return t.files.FileContents(name);
}

// The screen's rows and cursor.
std::string Screen(TestSession& t) {
  std::string screen;
  for (int row = 0; row < 25; ++row) screen += t.Row(row) + "\n";
  int row, col;
  GetCursor(t.session, &row, &col);
  return screen + std::to_string(row) + " " + std::to_string(col);
}

TEST(IndexInRunsTest, TheMapIsTheOneARecordByRecordBuildWrites) {
  // The sizes are picked for their borders: no record, one, the sixteenth that opens a second
  // sector, and files longer than a run. 2 * 256 * 1024 + 77 bytes, for example, are 2,049 blocks,
  // the last with only 77 bytes.
  const std::vector<IndexedFile> cases = {
      {"no record", 100, 0},
      {"one record", 100, 1},
      {"a sector and one", 100, 16},
      {"100-byte records over two runs", 100, 2700},
      {"256-byte records over three runs", 256, 2100},
      {"4,800-byte records", 4800, 100},
      {"32-byte records", 32, 9000},
      {"empty text file", 0, 0},
      {"text, a partial block", 0, 1000},
      {"text over three runs, ASCII, CR", 0, 2 * 256 * 1024 + 77},
      {"text, WordStar, LF", 0, 300 * 1024, 2, 10},
      {"text, WordPerfect, LF", 0, 300 * 1024 + 256, 3, 10},
      {"text, ASCII, a key of its own", 0, 5000, 1, 'x'},
  };
  for (const IndexedFile& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession inRuns;
    InitialiseState(inRuns.session);
    FillControlTranslation(inRuns.session);
    PutIndexedFile(inRuns, c);
    uint8_t image[kHeaderImageSize];
    ASSERT_EQ(IndexSourceFile(inRuns.session, 0, image), 1);
    const char* indexName = c.recordLength == 0 ? "NOTES.map" : "CARDS.map";
    const std::string built = inRuns.files.FileContents(indexName);

    TestSession byRecord;
    InitialiseState(byRecord.session);
    FillControlTranslation(byRecord.session);
    PutIndexedFile(byRecord, c);
    const std::string expected = RecordByRecordIndex(byRecord);
    ASSERT_EQ(built.size(), expected.size());
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a mismatch from printing both maps in
    // full.
    EXPECT_TRUE(built.substr(512) == expected.substr(512));
    EXPECT_EQ(built.substr(0, 16), "Fich Index  V1.0");
    EXPECT_EQ(Screen(inRuns), Screen(byRecord));
    EXPECT_EQ(inRuns.session.storage.slots[0].currentRecord,
              byRecord.session.storage.slots[0].currentRecord);
    // The shared record buffer must also end as if the last record had been read alone. Its full
    // length is given, so bytes behind a zero are compared too.
    EXPECT_EQ(std::string(inRuns.session.storage.recordBuffer, kMaxRecordLength + 1),
              std::string(byRecord.session.storage.recordBuffer, kMaxRecordLength + 1));
    EXPECT_EQ(inRuns.session.storage.recordBytesRead, byRecord.session.storage.recordBytesRead);
  }
}

TEST(IndexInRunsTest, AReadFaultInALaterRunReportsAtTheRecordItHits) {
  // Every read fails from the second run's on: the first record of that
  // run reports, with the records before it mapped.
  const IndexedFile file = {"text", 0, 1600 * 256};
  TestSession t;
  InitialiseState(t.session);
  FillControlTranslation(t.session);
  PutIndexedFile(t, file);
  // The first read brings in the whole first run. All later ones fail, so both the second run's
  // read and the single read of its first record are refused.
  t.files.FailAfter(FileOp::kRead, 1, FileError::kIo, testing::MemoryFileServices::kEveryCall);
  t.keys.Add("\r");
  t.keys.RecordScreens(true);
  uint8_t image[kHeaderImageSize];
  EXPECT_EQ(IndexSourceFile(t.session, 0, image), 0);
  EXPECT_EQ(t.keys.remaining(), 0u);
  ASSERT_EQ(t.keys.screens().size(), 1u);
  EXPECT_EQ(DumpRow(t.keys.screens()[0], 2),
            testing::Padded("Error reading record: input/output error  Press <enter> to continue"));
  // The first run ends with record 1023, so 1024 is the first record that cannot be read.
  EXPECT_EQ(t.session.storage.slots[0].currentRecord, 1024);
  t.files.ClearFaults();
  const std::string left = t.files.FileContents("NOTES.map");

  TestSession byRecord;
  InitialiseState(byRecord.session);
  FillControlTranslation(byRecord.session);
  PutIndexedFile(byRecord, file);
  // Compared whole, header included: it must still be the 512 zero bytes, which shows that the
  // stopped build did not go on to complete it.
  EXPECT_TRUE(left == RecordByRecordIndex(byRecord, 1023));
}

TEST(IndexInRunsTest, AWriteFaultInALaterRunReportsAtTheRecordItHits) {
  // Every write fails from the second run's sectors on: the first record
  // of that run reports, with the records before it mapped.
  const std::vector<IndexedFile> cases = {
      {"text", 0, 1600 * 256},
      {"256-byte cards", 256, 1600},
  };
  for (const IndexedFile& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession t;
    InitialiseState(t.session);
    FillControlTranslation(t.session);
    PutIndexedFile(t, c);
    // Write 0 is the blank header and write 1 the first run's sectors. From write 2 on nothing is
    // written, neither the second run's sectors nor record 1024's own.
    t.files.FailAfter(FileOp::kWrite, 2, FileError::kNoSpace,
                      testing::MemoryFileServices::kEveryCall);
    t.keys.Add("\r");
    t.keys.RecordScreens(true);
    uint8_t image[kHeaderImageSize];
    EXPECT_EQ(IndexSourceFile(t.session, 0, image), 0);
    EXPECT_EQ(t.keys.remaining(), 0u);
    ASSERT_EQ(t.keys.screens().size(), 1u);
    EXPECT_EQ(DumpRow(t.keys.screens()[0], 2).rfind("Error writing index file: disk full  ", 0),
              0u);
    EXPECT_EQ(t.session.storage.slots[0].currentRecord, 1024);
    t.files.ClearFaults();
    const std::string left = t.files.FileContents(c.recordLength == 0 ? "NOTES.map" : "CARDS.map");

    TestSession byRecord;
    InitialiseState(byRecord.session);
    FillControlTranslation(byRecord.session);
    PutIndexedFile(byRecord, c);
    EXPECT_TRUE(left == RecordByRecordIndex(byRecord, 1023));
  }
}

// Keys that bring a termination request at the n-th poll.
class TerminatingKeys : public KeySource {
 public:
  explicit TerminatingKeys(int polls) : polls_(polls) {}
  KeyRead ReadKey(const ScreenModel&) override { return KeyRead{KeyEvent::kInputEnded, 0, 0}; }
  KeyRead PollTermination() override {
    // With 2 polls the first call counts down to 1 and reports nothing; the second reaches 0 and
    // reports signal 15, as does each call after it. The tests expect that number as exit status
    // 128 + 15.
    return --polls_ > 0 ? KeyRead{} : KeyRead{KeyEvent::kSignal, 0, 15};
  }

 private:
  int polls_;
};

TEST(IndexingEndedTest, AnIndexCutShortIsNotTakenForAWholeOne) {
  // Declared before the session, which keeps a pointer to it, so that it outlives the session. The
  // build polls once for each record, and the record at whose poll the request arrives is still
  // mapped: 2 polls leave two records.
  TerminatingKeys keys(2);
  TestSession t;
  testing::MemoryFileServices& files = t.files;
  Session& s = t.session;
  s.dev.keys = &keys;
  InitialiseState(s);
  files.PutFile("NOTES.TXT", std::string(1000, 'x'));
  FileSlot& f = s.storage.slots[0];
  std::strcpy(f.fileName, "NOTES.TXT");
  f.fileType = FileType::kTextFile;
  f.textKind = 1;
  f.recordLength = 256;
  f.sourceHandle = files.Open("NOTES.TXT");
  uint8_t image[kHeaderImageSize];
  try {
    IndexSourceFile(s, 0, image);
    ADD_FAILURE() << "the program went on";
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.status, 128 + 15);
  }
  // Two records mapped, whole, and a header without a version.
  std::string index = files.FileContents("NOTES.map");
  ASSERT_EQ(index.size(), 1024u);
  EXPECT_NE(index[13], '1');
  const int xxx = Hash('x', 'x', 'x');
  EXPECT_TRUE(Bit(index, 512, xxx, 1));
  EXPECT_TRUE(Bit(index, 512, xxx, 2));
  EXPECT_FALSE(Bit(index, 512, xxx, 3));
}

TEST(IndexingEndedTest, AnEndDuringARunLeavesTheRecordsMappedSoFar) {
  // polls before the termination request -> records mapped
  const std::vector<int> cases = {1, 15, 16, 17, 1024, 1025, 1500};
  const IndexedFile file = {"text", 0, 1600 * 256};
  for (int polls : cases) {
    SCOPED_TRACE(polls);
    TerminatingKeys keys(polls);
    TestSession t;
    t.session.dev.keys = &keys;
    InitialiseState(t.session);
    FillControlTranslation(t.session);
    PutIndexedFile(t, file);
    uint8_t image[kHeaderImageSize];
    try {
      IndexSourceFile(t.session, 0, image);
      ADD_FAILURE() << "the program went on";
    } catch (const ProgramEnded& end) {
      EXPECT_EQ(end.status, 128 + 15);
    }
    const std::string left = t.files.FileContents("NOTES.map");

    TestSession byRecord;
    InitialiseState(byRecord.session);
    FillControlTranslation(byRecord.session);
    PutIndexedFile(byRecord, file);
    const std::string expected = RecordByRecordIndex(byRecord, polls);
    EXPECT_TRUE(left == expected) << left.size() << " bytes against " << expected.size();
  }
}

}  // namespace
}  // namespace fich
