/*
 * Exercises the index file, record and map transfers, the text read-ahead and the commit, on the
 * test session's own file services and once on a real disk. The usual path is to fill the record
 * buffer, set currentRecord, call WriteRecord, then UpdateRecordMap for the same record, then
 * CommitSlotWrites; the file contents are compared at each stage. Failures are placed by counting
 * calls of one kind, so these tests depend on the exact order of reads, writes and syncs in the
 * code under test. A reported failure waits for Enter, so a key is queued before each call that is
 * to fail.
 */
#include "storage/record_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix_file_services.h"
#include "shell/start_up.h"
#include "storage/card_format.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::DumpRow;
using testing::FileOp;
using testing::OpenNewCardFile;
using testing::StoreCardRecord;
using testing::TestSession;

// A map word of a sector held in a string.
uint16_t Word(const std::string& sector, int word) {
  // The low byte comes first: the bytes 00 02 give 0x0200. The casts to unsigned keep a byte above
  // 127 from spreading its sign over the word.
  return static_cast<uint16_t>(static_cast<uint8_t>(sector[2 * word]) |
                               static_cast<uint8_t>(sector[2 * word + 1]) << 8);
}

// The word of a sector that three letters fall on: for "cat" 9900 + 970 + 116 = 10986, and 10986 %
// 251 = 193.
const int kCat = (100 * 'c' + 10 * 'a' + 't') % 251;
// 10000 + 1110 + 103 = 11213, and 11213 % 251 = 169, so the two test words never share a map word.
const int kDog = (100 * 'd' + 10 * 'o' + 'g') % 251;

// `index` with its header's version taken off, as a command that writes
// leaves it until its writes are committed.
std::string Marked(std::string index) {
  // Only the two digits of the version are zeroed; the byte between them stays, as
  // MarkIndexUnwritten leaves it.
  index[13] = 0;
  index[15] = 0;
  return index;
}

// Gives each test its own session and files, so that handles, marks and call counts never carry
// over from one test to another.
class RecordAccessTest : public ::testing::Test {
 protected:
  RecordAccessTest() { InitialiseState(s); }

  FileSlot& Slot() { return s.storage.slots[0]; }

  // Slot 0 holds the text file NOTES.TXT with `bytes` and an empty index.
  void TextFile(const std::string& bytes) {
    // A text file has no header, hence record base 0 where a card file's records start after 256
    // bytes. Records are 256 bytes apart, though ReadRecord fetches 512.
    t.files.PutFile("NOTES.TXT", bytes);
    FileSlot& f = Slot();
    std::strcpy(f.fileName, "NOTES.TXT");
    f.fileType = FileType::kTextFile;
    f.recordLength = 256;
    f.recordBase = 0;
    f.blockEnd = 13;
    f.sourceHandle = t.files.Open("NOTES.TXT");
  }

  // Sector 0 is the index header, so the map starts at k = 1: record n has its bits in sector n /
  // 16 + 1.
  std::string Sector(int k) { return t.files.FileContents("CARDS.map").substr(512 * k, 512); }

  // Stands before s, because members are initialised in the order of declaration and s refers into
  // it.
  TestSession t;
  Session& s = t.session;
};

TEST_F(RecordAccessTest, TheIndexGrowsBySectors) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100));
  EXPECT_EQ(RecordCount(s, 0), 0);
  StoreCardRecord(s, 0, 1, "cat");
  // The 256-byte header and one record of 100.
  EXPECT_EQ(t.files.FileContents("CARDS.fic").size(), 356u);
  // The 512-byte header and the one map sector that the first record made necessary.
  EXPECT_EQ(t.files.FileContents("CARDS.map").size(), 1024u);
  // Records 2 to 15 still give 0 for n / 16, so they rewrite the sector of record 1 and the index
  // keeps its size.
  for (int n = 2; n <= 15; ++n) StoreCardRecord(s, 0, n, "dog");
  EXPECT_EQ(t.files.FileContents("CARDS.map").size(), 1024u);
  // 16 / 16 is 1: the first record of the next group, which adds a sector.
  StoreCardRecord(s, 0, 16, "cat");
  EXPECT_EQ(t.files.FileContents("CARDS.map").size(), 1536u);
  EXPECT_EQ(RecordCount(s, 0), 16);
  // Record 1 at 0x0200, record 15 at 0x0080 of sector 1; record 16 at
  // 0x0100 of sector 2.
  EXPECT_EQ(Word(Sector(1), kCat), 0x0200);
  // 0xFFFF without 0x0200, the "cat" of record 1, and without 0x0100, the place of a record 0,
  // since records count from 1.
  EXPECT_EQ(Word(Sector(1), kDog), 0xFCFF);  // records 2 to 15
  EXPECT_EQ(Word(Sector(2), kCat), 0x0100);
  EXPECT_EQ(Word(Sector(2), kDog), 0);
  // BuildRecordMap ends by putting the cursor here, whether or not it printed that the index was
  // being extended.
  EXPECT_EQ(s.screen.cursorRow(), 22);
  EXPECT_EQ(s.screen.cursorCol(), 0);
}

TEST_F(RecordAccessTest, AnEmptyRecordClearsOnlyItsOwnBits) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100));
  for (int n = 1; n <= 15; ++n) StoreCardRecord(s, 0, n, "cat dog");
  // Storing an empty text over record 7 marks no trigram, so its old bits go only because the map
  // update clears the record's bits before it marks the new ones.
  StoreCardRecord(s, 0, 7, "");
  std::string sector = Sector(1);
  const uint16_t all = 0xFFFF & ~0x0100;  // record 0 does not exist
  // The whole sector is walked, so a bit set or cleared in a word that has nothing to do with the
  // text shows too.
  for (int w = 0; w < 256; ++w) {
    // Only the words of "cat" and "dog" hold bits: the groups of three that run across the blank
    // leave none.
    uint16_t expected = (w == kCat || w == kDog) ? (all & ~mapBitMask[7]) : 0;
    EXPECT_EQ(Word(sector, w), expected) << w;
  }
}

TEST_F(RecordAccessTest, RecordCounts) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100));
  // 250 bytes after the header are two whole records of 100; the 50 left over are not counted.
  t.files.PutFile("CARDS.fic", std::string(256 + 250, 'x'));
  EXPECT_EQ(RecordCount(s, 0), 2);
  // Shorter than the header: without the size check in RecordCount, (100 - 256) / 100 would give
  // -1.
  t.files.PutFile("CARDS.fic", std::string(100, 'x'));
  EXPECT_EQ(RecordCount(s, 0), 0);
  // A text file's last partial block is a record too.
  const struct {
    size_t size;
    int32_t count;
  } text[] = {{0, 0}, {1, 1}, {255, 1}, {256, 1}, {257, 2}, {1000, 4}};
  // The division rounds up: 257 bytes give (257 + 255) / 256 = 2 and 1000 give 1255 / 256 = 4,
  // while an empty file has no record at all.
  for (const auto& c : text) {
    TextFile(std::string(c.size, 'a'));
    EXPECT_EQ(RecordCount(s, 0), c.count) << c.size;
    // TextFile puts a new handle in the slot without closing the one there, so each pass closes
    // its own.
    t.files.Close(Slot().sourceHandle);
  }
}

TEST_F(RecordAccessTest, RecordsReadBackWithNothingLeftOver) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 32));
  StoreCardRecord(s, 0, 1, std::string(32, 'A'));  // fills its slot
  StoreCardRecord(s, 0, 2, "short");
  Slot().currentRecord = 1;
  ASSERT_EQ(ReadRecord(s, 0), 1);
  // The 32 letters leave no room for an end mark in the file; the string ends only because
  // ReadRecord sets a zero byte after the record.
  EXPECT_EQ(std::string(s.storage.recordBuffer), std::string(32, 'A'));
  Slot().currentRecord = 2;
  ASSERT_EQ(ReadRecord(s, 0), 1);
  EXPECT_STREQ(s.storage.recordBuffer, "short");
  // A record past the end reads as empty.
  Slot().currentRecord = 9;
  // Reading no byte is not a failure: the result is 1, and all 33 bytes of the buffer, the end
  // mark included, are cleared of record 2.
  ASSERT_EQ(ReadRecord(s, 0), 1);
  EXPECT_EQ(std::string(s.storage.recordBuffer, 33), std::string(33, '\0'));

  // A text record is its block and the next; the last one ends in zeros.
  std::string text(600, 'b');
  // The first byte of each later block differs, so a read that starts at the wrong block cannot
  // pass.
  text[256] = 'c';
  text[512] = 'd';
  TextFile(text);
  Slot().currentRecord = 2;
  ASSERT_EQ(ReadRecord(s, 0), 1);
  std::string expected = text.substr(256);
  // Record 2 starts at 256 and finds 344 of the 512 bytes asked for; the 168 missing ones and the
  // end mark make 169 zeros.
  expected.append(169, '\0');
  EXPECT_EQ(std::string(s.storage.recordBuffer, 513), expected);
  Slot().currentRecord = 3;
  ASSERT_EQ(ReadRecord(s, 0), 1);
  // Record 3 is the partial block, 88 bytes from 512 on, and must not show the tail of record 2
  // behind them.
  EXPECT_EQ(std::string(s.storage.recordBuffer), text.substr(512));
}

TEST_F(RecordAccessTest, ReadSourceByteReadsOnAfterOneSeek) {
  TextFile("abc");
  EXPECT_EQ(ReadSourceByte(s, 0, 0), 'a');
  EXPECT_EQ(ReadSourceByte(s, -1, 0), 'b');
  EXPECT_EQ(ReadSourceByte(s, -1, 0), 'c');
  // The end of the file and a failure both give -1; only storageError tells them apart, so it is
  // checked to be still 0.
  EXPECT_EQ(ReadSourceByte(s, -1, 0), -1);
  EXPECT_EQ(s.storage.storageError, 0);
  t.files.FailReadsOfByte("NOTES.TXT", 1, FileError::kIo);
  // A positioned call drops the bytes held and reads the file again. The block "bc" fails as a
  // whole, then byte 1 fails on its own, which is what gets reported.
  EXPECT_EQ(ReadSourceByte(s, 1, 0), -1);
  EXPECT_EQ(s.storage.storageError, 3);
}

TEST_F(RecordAccessTest, ReadSourceByteReadsOnInEachSlotAfterAnother) {
  TextFile("abc");
  t.files.PutFile("MORE.TXT", "xyz");
  FileSlot& other = s.storage.slots[1];
  // Copies the text file's settings; the slot then needs a handle of its own, as the file position
  // belongs to the handle.
  other = Slot();
  other.sourceHandle = t.files.Open("MORE.TXT");
  EXPECT_EQ(ReadSourceByte(s, 0, 0), 'a');
  // The session holds one read-ahead for both slots. Slot 0 had all three bytes read but one
  // given, so its handle is moved back to 3 - (3 - 1) = 1 before slot 1 takes over.
  EXPECT_EQ(ReadSourceByte(s, 0, 1), 'x');
  // The read-ahead is now slot 1's, so this byte comes straight from slot 0's handle, at the
  // position it was moved back to. Slot 1's handle is moved back in turn.
  EXPECT_EQ(ReadSourceByte(s, -1, 0), 'b');
  EXPECT_EQ(ReadSourceByte(s, -1, 1), 'y');
  EXPECT_EQ(ReadSourceByte(s, -1, 0), 'c');
  EXPECT_EQ(ReadSourceByte(s, 2, 1), 'z');
  EXPECT_EQ(ReadSourceByte(s, 1, 0), 'b');
  EXPECT_EQ(ReadSourceByte(s, -1, 0), 'c');
  // The block "bc" is used up, so the read-ahead tries to fill again, finds nothing past byte 3
  // and reports the end without an error.
  EXPECT_EQ(ReadSourceByte(s, -1, 0), -1);
  EXPECT_EQ(s.storage.storageError, 0);
}

TEST_F(RecordAccessTest, TheBytesReadAheadAreTakenInOneGo) {
  // Two blocks read ahead and a few bytes more.
  std::string text;
  for (int n = 0; text.size() < 2 * 64 * 1024 + 10; ++n) text += static_cast<char>('a' + n % 26);
  TextFile(text);
  const uint8_t* bytes = nullptr;
  std::string taken;
  // Each round takes one byte through ReadSourceByte, which fills a block, and the rest of that
  // block in one go; the next call must then go on at the following block.
  for (int byte = ReadSourceByte(s, 0, 0); byte >= 0; byte = ReadSourceByte(s, -1, 0)) {
    taken += static_cast<char>(byte);
    const int64_t count = TakeReadAhead(s, 0, &bytes);
    taken.append(reinterpret_cast<const char*>(bytes), count);
  }
  EXPECT_EQ(s.storage.storageError, 0);
  // Compared as a truth value, so a mismatch does not print two texts of 128 KB.
  EXPECT_TRUE(taken == text);
  // What is taken is passed over; nothing is left to take then, nor in
  // another slot.
  EXPECT_EQ(ReadSourceByte(s, 5, 0), text[5]);
  const int64_t count = TakeReadAhead(s, 0, &bytes);
  ASSERT_GT(count, 0);
  EXPECT_EQ(bytes[0], text[6]);
  EXPECT_EQ(TakeReadAhead(s, 0, &bytes), 0);
  // Taking the bytes counts as reading them, so this call finds the block used up and reads a new
  // one from the byte after it.
  EXPECT_EQ(ReadSourceByte(s, -1, 0), text[6 + count]);
  // Slot 0 does have bytes read ahead at this point, but they are not slot 1's to take.
  EXPECT_EQ(TakeReadAhead(s, 1, &bytes), 0);
  // After a failed block read the bytes come one at a time.
  t.files.FailReadsOfByte("NOTES.TXT", 100, FileError::kIo);
  EXPECT_EQ(ReadSourceByte(s, 0, 0), 'a');
  // The block holding byte 100 cannot be read whole, so nothing is kept ahead although byte 0
  // itself came through.
  EXPECT_EQ(TakeReadAhead(s, 0, &bytes), 0);
}

TEST_F(RecordAccessTest, TransferFailuresAreReportedAndStop) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100));
  for (int n = 1; n <= 3; ++n) StoreCardRecord(s, 0, n, "cat");
  const std::string index = t.files.FileContents("CARDS.map");
  const std::string source = t.files.FileContents("CARDS.fic");
  t.keys.RecordScreens(true);
  // A write first takes the version off the index header: one read and
  // one write of it come before the record's or sector's own.
  struct Case {
    const char* name;
    FileOp op;
    // The calls of that kind that succeed first. WriteRecord's writes are the header mark (0) and
    // the record (1), so one pass makes the record's own write fail; UpdateRecordMap's reads are
    // the version (0) and the sector (1).
    int passes;
    bool shortWrite;
    int (*call)(Session&);
    const char* message;
    bool marked;  // the header's version is off afterwards
  };
  // A failed header write leaves the index untouched, but a failed header sync comes after the
  // zeroes were written, so that index counts as marked. The two plain reads never mark anything.
  const Case cases[] = {
      {"record read", FileOp::kRead, 0, false, [](Session& x) { return ReadRecord(x, 0); },
       "Error reading record: input/output error  ", false},
      {"header read", FileOp::kRead, 0, false, [](Session& x) { return WriteRecord(x, 0); },
       "Error writing index file: input/output error  ", false},
      {"header write", FileOp::kWrite, 0, false, [](Session& x) { return WriteRecord(x, 0); },
       "Error writing index file: disk full  ", false},
      {"header sync", FileOp::kFlush, 0, false, [](Session& x) { return WriteRecord(x, 0); },
       "Error writing index file: input/output error  ", true},
      {"record write", FileOp::kWrite, 1, false, [](Session& x) { return WriteRecord(x, 0); },
       "Error writing record: disk full  ", true},
      {"short record write", FileOp::kWrite, 1, true, [](Session& x) { return WriteRecord(x, 0); },
       "Error writing record: incomplete write  ", true},
      {"sector read", FileOp::kRead, 1, false, [](Session& x) { return UpdateRecordMap(x, 0, 2); },
       "Error reading index file: input/output error  ", true},
      {"sector write", FileOp::kWrite, 1, false,
       [](Session& x) { return UpdateRecordMap(x, 0, 2); }, "Error writing index file: disk full  ",
       true},
      {"map read", FileOp::kRead, 0, false, [](Session& x) { return ReadMapSector(x, 0); },
       "Error reading index file: input/output error  ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.files.PutFile("CARDS.map", index);
    // Each case has to mark the header anew. With the mark state of the case before, the version's
    // read and write would be skipped and the pass counts would hit another call.
    Slot().indexMark = IndexMark::kNone;
    // Differs from the stored "cat", so a record or map write that got through would change the
    // files.
    std::memcpy(s.storage.recordBuffer, "dog", 4);
    Slot().currentRecord = 2;
    Slot().mapSector = 1;
    if (c.shortWrite) {
      // The write takes 10 of the 100 bytes; WriteRecord must treat that as a failure like any
      // other.
      t.files.ShortWriteAfter(c.passes, 10);
    } else {
      t.files.FailAfter(c.op, c.passes,
                        c.op == FileOp::kWrite ? FileError::kNoSpace : FileError::kIo);
    }
    t.keys.Add("\r");
    EXPECT_EQ(c.call(s), 0);
    // Looks at the screen as it was at the Enter wait, since the message is cleared off row 2
    // right after it.
    EXPECT_EQ(DumpRow(t.keys.screens().back(), 2).substr(0, strlen(c.message)), c.message);
    // The map is never written from a sector that could not be read.
    EXPECT_EQ(t.files.FileContents("CARDS.map"), c.marked ? Marked(index) : index);
    // WriteRecord gets no old bytes here, so after a short write the 10 bytes stay in the record.
    if (!c.shortWrite) {
      EXPECT_EQ(t.files.FileContents("CARDS.fic"), source);
    }
    t.files.PutFile("CARDS.fic", source);
  }
}

TEST_F(RecordAccessTest, AReadOnlySlotRefusesEveryWrite) {
  struct Case {
    const char* name;
    bool textFile;  // a text file, which Fich never writes; else read only
    int (*call)(Session&);
  };
  const Case cases[] = {
      {"record of a read-only card file", false, [](Session& x) { return WriteRecord(x, 0); }},
      {"map of a read-only card file", false, [](Session& x) { return UpdateRecordMap(x, 0, 2); }},
      {"record of a text file", true, [](Session& x) { return WriteRecord(x, 0); }},
      {"map of a text file", true, [](Session& x) { return UpdateRecordMap(x, 0, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession fresh;
    Session& x = fresh.session;
    InitialiseState(x);
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(x, 0, "CARDS.fic", 100, {"cat", "cat"}));
    FileSlot& f = x.storage.slots[0];
    if (c.textFile) {
      // The open card file is only relabelled as a text file: the refusal goes by the slot's type
      // and read-only mark, and with real handles behind them a write let through would show.
      f.fileType = FileType::kTextFile;
      f.recordLength = 256;
      f.recordBase = 0;
    } else {
      f.readOnly = true;
    }
    const std::string source = fresh.files.FileContents("CARDS.fic");
    const std::string index = fresh.files.FileContents("CARDS.map");
    // Counted after the file was made, so only writes of the refused call can change the number.
    const int writes = fresh.files.Calls(FileOp::kWrite);
    std::memcpy(x.storage.recordBuffer, "dog", 4);
    f.currentRecord = 2;
    fresh.keys.RecordScreens(true);
    fresh.keys.Add("\r");
    EXPECT_EQ(c.call(x), 0);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    EXPECT_EQ(x.storage.storageError, kReadOnly);
    ASSERT_FALSE(fresh.keys.screens().empty());
    EXPECT_EQ(DumpRow(fresh.keys.screens().back(), 2),
              testing::Padded("File is read only!  Press <enter> to continue "));
    EXPECT_EQ(fresh.Row(2), std::string(80, ' '));
    // No write at all: the refusal comes before the header is marked, or a file nobody may change
    // would lose its index version.
    EXPECT_EQ(fresh.files.Calls(FileOp::kWrite), writes);
    EXPECT_EQ(fresh.files.FileContents("CARDS.fic"), source);
    EXPECT_EQ(fresh.files.FileContents("CARDS.map"), index);
  }
}

TEST_F(RecordAccessTest, AppendRecordStoresANewRecordFindable) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100));
  for (const char* text : {"cat", "dog"}) {
    // The whole 100 bytes of the buffer go into the record, so whatever stood behind the text
    // would be stored with it.
    ClearBuffer(100, s.storage.recordBuffer);
    std::strcpy(s.storage.recordBuffer, text);
    EXPECT_EQ(AppendRecord(s, 0), 1);
  }
  EXPECT_EQ(Slot().currentRecord, 2);
  const std::string source = t.files.FileContents("CARDS.fic");
  // 256 bytes of header and two records of 100: the second append took the count from the file's
  // new size.
  ASSERT_EQ(source.size(), 456u);
  EXPECT_EQ(source.substr(256, 100), std::string("cat") + std::string(97, '\0'));
  EXPECT_EQ(source.substr(356, 100), std::string("dog") + std::string(97, '\0'));
  EXPECT_EQ(Word(Sector(1), kCat), mapBitMask[1]);
  EXPECT_EQ(Word(Sector(1), kDog), mapBitMask[2]);
  EXPECT_EQ(s.screen.cursorRow(), 22);
  EXPECT_EQ(s.screen.cursorCol(), 0);
}

TEST_F(RecordAccessTest, WritesMarkTheIndexUntilTheyAreCommitted) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100, {"cat", "cow"}));
  const std::string index = t.files.FileContents("CARDS.map");
  // The first write marks the header once; the map bits follow the record.
  std::strcpy(s.storage.recordBuffer, "dog");
  Slot().currentRecord = 2;
  const int writes = t.files.Calls(FileOp::kWrite);
  ASSERT_EQ(WriteRecord(s, 0), 1);
  EXPECT_EQ(t.files.FileContents("CARDS.map"), Marked(index));
  ASSERT_EQ(UpdateRecordMap(s, 0, 2), 1);
  ASSERT_EQ(WriteRecord(s, 0), 1);
  // The second WriteRecord finds the header marked already and adds only its own write.
  EXPECT_EQ(t.files.Calls(FileOp::kWrite), writes + 4);  // one mark, three writes
  // Only the header is compared, as the map sector behind it now holds the bits of "dog".
  EXPECT_EQ(t.files.FileContents("CARDS.map").substr(0, 512), Marked(index).substr(0, 512));
  // The commit gives the header back byte for byte.
  ASSERT_EQ(CommitSlotWrites(s, 0), 1);
  EXPECT_EQ(t.files.FileContents("CARDS.map").substr(0, 512), index.substr(0, 512));
  EXPECT_EQ(Word(Sector(1), kDog), mapBitMask[2]);

  // A failed map update keeps the mark through the commit: the next Open
  // refuses the index.
  t.files.FailAfter(FileOp::kWrite, 2, FileError::kNoSpace);
  t.keys.Add("\r");
  // The commit took the mark off, so this call writes the header (0) and the record (1); the
  // sector's write (2) is the one that fails.
  ASSERT_EQ(WriteRecord(s, 0), 1);
  EXPECT_EQ(UpdateRecordMap(s, 0, 2), 0);
  t.files.ClearFaults();
  // Succeeds though the version stays off: a kept mark makes the commit sync both files and stop
  // before the header.
  ASSERT_EQ(CommitSlotWrites(s, 0), 1);
  EXPECT_EQ(t.files.FileContents("CARDS.map").substr(0, 512), Marked(index).substr(0, 512));

  // A read-only slot is never marked.
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 1, "RO.fic", 100, {"cat"}));
  const std::string readOnly = t.files.FileContents("RO.map");
  s.storage.slots[1].readOnly = true;
  s.storage.slots[1].currentRecord = 1;
  t.keys.Add("\r");
  EXPECT_EQ(WriteRecord(s, 1), 0);
  EXPECT_EQ(t.files.FileContents("RO.map"), readOnly);
}

TEST_F(RecordAccessTest, AFailedSyncIsNeverMadeGoodByALaterOne) {
  struct Case {
    const char* name;
    int syncsFirst;   // syncs of the commit that pass before the one that fails
    int writesFirst;  // writes of the commit that pass before the one that fails
    // The header as the second command's commit leaves it: marked until
    // the index is built again, or given its version back.
    bool markedAfter;
  };
  // A commit syncs the source (0) and the index (1), writes the version back (its only write) and
  // syncs the index again (2); -1 sets no failure of that kind.
  const Case cases[] = {
      {"the records' sync", 0, -1, true},
      {"the map's sync", 1, -1, true},
      // The records and the map are on disk: the header is marked again by
      // the next write, and the next commit gives the version back.
      {"the header's version written back", -1, 0, false},
      {"the header's version put on disk", 2, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession fresh;
    Session& x = fresh.session;
    InitialiseState(x);
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(x, 0, "CARDS.fic", 100, {"cat", "cow"}));
    const std::string index = fresh.files.FileContents("CARDS.map");
    FileSlot& f = x.storage.slots[0];
    std::strcpy(x.storage.recordBuffer, "dog");
    f.currentRecord = 2;
    ASSERT_EQ(WriteRecord(x, 0), 1);
    ASSERT_EQ(UpdateRecordMap(x, 0, 2), 1);
    if (c.syncsFirst >= 0) fresh.files.FailAfter(FileOp::kFlush, c.syncsFirst, FileError::kIo);
    if (c.writesFirst >= 0) fresh.files.FailAfter(FileOp::kWrite, c.writesFirst, FileError::kIo);
    fresh.keys.Add("\r");
    EXPECT_EQ(CommitSlotWrites(x, 0), 0);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    fresh.files.ClearFaults();
    // The next command writes and commits without a failure; while it
    // writes, the header is marked on disk.
    std::strcpy(x.storage.recordBuffer, "emu");
    f.currentRecord = 1;
    // After a failed sync of records or map the mark was kept, so the header is still zeroed and
    // is not written again. After a failed version write the state is kTried: the header is marked
    // anew from the version bytes read earlier, as those in the file may be zeroes.
    ASSERT_EQ(WriteRecord(x, 0), 1);
    EXPECT_EQ(fresh.files.FileContents("CARDS.map").substr(0, 512), Marked(index).substr(0, 512));
    ASSERT_EQ(UpdateRecordMap(x, 0, 1), 1);
    ASSERT_EQ(CommitSlotWrites(x, 0), 1);
    const std::string header = fresh.files.FileContents("CARDS.map").substr(0, 512);
    // A commit gives the version back only from kMarked or kTried. The first two cases are in
    // kKept, which no later commit leaves.
    EXPECT_EQ(header, c.markedAfter ? Marked(index).substr(0, 512) : index.substr(0, 512));
  }
}

TEST_F(RecordAccessTest, ARecordWrittenInPartIsPutBack) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100, {"cat", "cow", "emu"}));
  const std::string source = t.files.FileContents("CARDS.fic");
  struct Case {
    const char* name;
    bool withOld;
    bool whole;  // record 2 reads as it was afterwards
  };
  const Case cases[] = {
      {"the old bytes written back", true, true},
      {"no old bytes known", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.files.PutFile("CARDS.fic", source);
    // The rest of the array is zero, as in the stored record, so all 100 bytes match what was
    // there.
    char old[100] = "cow";
    ClearBuffer(100, s.storage.recordBuffer);
    std::strcpy(s.storage.recordBuffer, "a new and longer text");
    Slot().currentRecord = 2;
    // The header mark is write 0, the record write 1.
    t.files.ShortWriteAfter(1, 10);
    t.keys.Add("\r");
    EXPECT_EQ(WriteRecord(s, 0, c.withOld ? old : nullptr), 0);
    EXPECT_EQ(t.keys.remaining(), 0u);
    // The short write puts "a new and " over the start of "cow". With the old bytes known they are
    // written over it again; without them the torn record stays.
    EXPECT_EQ(t.files.FileContents("CARDS.fic") == source, c.whole);
    // Takes the mark off after the first case, so that the header mark is write 0 again in the
    // second.
    ASSERT_EQ(CommitSlotWrites(s, 0), 1);
  }
}

TEST_F(RecordAccessTest, AppendRecordStopsAtTheFirstFailure) {
  struct Case {
    const char* name;
    void (*arrange)(TestSession&);
    const char* message;  // on row 2, at the one Enter wait
    bool sourceWritten;
    bool marked;  // the index header's version is off afterwards
  };
  const Case cases[] = {
      // Without the count the record would go over record 1.
      {"count unknown", [](TestSession& x) { x.files.FailAfter(FileOp::kSeek, 0, FileError::kIo); },
       "Error writing record: input/output error  ", false, false},
      {"read only", [](TestSession& x) { x.session.storage.slots[0].readOnly = true; },
       "File is read only!  ", false, false},
      {"record write",
       [](TestSession& x) { x.files.FailAfter(FileOp::kWrite, 1, FileError::kNoSpace); },
       "Error writing record: disk full  ", false, true},
      {"map write",
       [](TestSession& x) { x.files.FailAfter(FileOp::kWrite, 2, FileError::kNoSpace); },
       "Error writing index file: disk full  ", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession fresh;
    Session& x = fresh.session;
    InitialiseState(x);
    // One record is there already, so the append is to become record 2, at byte 356.
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(x, 0, "CARDS.fic", 100, {"cat"}));
    const std::string source = fresh.files.FileContents("CARDS.fic");
    const std::string index = fresh.files.FileContents("CARDS.map");
    std::strcpy(x.storage.recordBuffer, "dog");
    // Set up only after the file was made, so the failure counts start with AppendRecord's own
    // calls.
    c.arrange(fresh);
    fresh.keys.RecordScreens(true);
    fresh.keys.Add("\r");
    EXPECT_EQ(AppendRecord(x, 0), 0);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    // One wait only: a failure inside WriteRecord or the map update is not reported a second time
    // by AppendRecord.
    ASSERT_EQ(fresh.keys.screens().size(), 1u);
    EXPECT_EQ(DumpRow(fresh.keys.screens()[0], 2),
              testing::Padded(std::string(c.message) + "Press <enter> to continue "));
    // Once a write was tried, the index is left refused until it is built
    // again.
    EXPECT_EQ(fresh.files.FileContents("CARDS.map"), c.marked ? Marked(index) : index);
    // A failed map write leaves the new record in the file, 100 bytes more. A failed record write
    // is cut back to where the record began, so the source is as before.
    if (c.sourceWritten) {
      EXPECT_EQ(fresh.files.FileContents("CARDS.fic").size(), source.size() + 100);
    } else {
      EXPECT_EQ(fresh.files.FileContents("CARDS.fic"), source);
    }
  }
}

TEST_F(RecordAccessTest, AnIndexThatMayNotBeWrittenOpensForReading) {
  std::strcpy(Slot().fileName, "CARDS.fic");
  t.files.PutFile("CARDS.map", std::string(512 * 3, '\0'));
  t.files.SetReadOnly("CARDS.map");
  // The refusal to open for writing leads to a second try for reading only, which succeeds and
  // makes the whole slot read only, records included.
  ASSERT_EQ(OpenIndexFile(s, IndexOpen::kOpen, 0), 1);
  EXPECT_TRUE(Slot().readOnly);
  // 1536 / 512 - 1: the header sector is not part of the map.
  EXPECT_EQ(Slot().mapSectorCount, 2);
  EXPECT_EQ(t.files.Write(Slot().indexHandle, "x", 1), -1);
  CloseSlotFiles(s, 0);
  // The mark belongs to the closed file; left on, it would refuse writes to whatever the slot
  // opens next.
  EXPECT_FALSE(Slot().readOnly);

  // One that cannot be read either is not opened at all.
  t.keys.RecordScreens(true);
  t.keys.Add("\r");
  // Hits the one-byte read that OpenForReadingOnly makes to prove that the file can be read.
  t.files.FailAfter(FileOp::kRead, 0, FileError::kNoPermission);
  EXPECT_EQ(OpenIndexFile(s, IndexOpen::kOpen, 0), 0);
  ASSERT_FALSE(t.keys.screens().empty());
  EXPECT_EQ(DumpRow(t.keys.screens().back(), 2).substr(0, 28), "Unable to open index file!  ");
  EXPECT_FALSE(Slot().readOnly);
  // The handle opened for that trial read must be closed again too.
  EXPECT_TRUE(t.files.OpenHandles().empty());
}

TEST_F(RecordAccessTest, IndexFileOpening) {
  std::strcpy(Slot().fileName, "CARDS.fic");
  t.keys.RecordScreens(true);
  t.keys.Add("\r");
  // No index exists yet. Only a refused permission leads to the try for reading, so this fails at
  // once.
  EXPECT_EQ(OpenIndexFile(s, IndexOpen::kOpen, 0), 0);
  EXPECT_EQ(s.storage.storageError, 1);
  EXPECT_EQ(DumpRow(t.keys.screens().back(), 2).substr(0, 28), "Unable to open index file!  ");

  // One byte short of a header: 511 / 512 - 1 is -1, which counts as empty. The name made from
  // CARDS.fic finds this file although the letter case differs.
  t.files.PutFile("cards.MAP", std::string(511, '\0'));
  t.keys.Add("\r");
  EXPECT_EQ(OpenIndexFile(s, IndexOpen::kOpen, 0), 0);
  EXPECT_EQ(DumpRow(t.keys.screens().back(), 2).substr(0, 22), "Index file is empty!! ");
  EXPECT_TRUE(t.files.OpenHandles().empty());

  // 1636 / 512 - 1 = 2: the 100 bytes at the end are no whole sector and are left out of the
  // count.
  t.files.PutFile("cards.MAP", std::string(512 * 3 + 100, '\0'));
  EXPECT_EQ(OpenIndexFile(s, IndexOpen::kOpen, 0), 1);
  EXPECT_EQ(Slot().mapSectorCount, 2);
  EXPECT_EQ(Slot().mapBase, 512);
}

TEST_F(RecordAccessTest, ShowRecordCountOnAHighlightedRow) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100));
  StoreCardRecord(s, 0, 1, "x");
  ShowRecordCount(s, 2, 0, 0);
  EXPECT_EQ(t.Row(2).substr(0, 35), "Records in file P[CARDS.fic]:  1   ");
  // The highlight reaches the last column, as the row is filled before the text is printed over
  // it.
  EXPECT_EQ(t.Attr(2, 79), s.highlightAttr);
  // A count that cannot be learnt is no count of 0.
  t.files.FailAfter(FileOp::kSeek, 0, FileError::kIo);
  ShowRecordCount(s, 2, 0, 0);
  EXPECT_EQ(t.Row(2).substr(0, 35), "Records in file P[CARDS.fic]:  ?   ");
  // The earlier storageError is put back only when the count succeeds, so here the failure stays
  // for the caller to see.
  EXPECT_EQ(s.storage.storageError, kTransferFailed);
}

TEST_F(RecordAccessTest, CardFilesBeyondTwoGigabytes) {
  char pattern[] = "/tmp/fich-big-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  // Drive a: is looked up through this function and leads to the temporary folder; every other
  // variable counts as unset. Declared before the session that points to it, so it outlives that
  // session.
  PosixFileServices disk([&](const char* name) -> const char* {
    return std::strcmp(name, "FICH_DRIVE_A") == 0 ? dir.c_str() : nullptr;
  });
  TestSession onDisk;
  Session& big = onDisk.session;
  big.dev.files = &disk;
  InitialiseState(big);
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(big, 0, "a:BIG.fic", 4800));
  FileSlot& f = big.storage.slots[0];
  // Record 500000 starts past 2 GiB: 256 + 499999 * 4800 bytes.
  const int32_t n = 500000;
  // Writing this record alone makes the file about 2.4 GB long; the stretch before it is a gap
  // that was never written and reads as zeros.
  ASSERT_NO_FATAL_FAILURE(StoreCardRecord(big, 0, n, "far away cat"));
  EXPECT_EQ(RecordCount(big, 0), n);
  // The product is formed in 64 bits, as 500000 * 4800 = 2400000000 does not fit in 32 signed
  // ones.
  EXPECT_EQ(disk.Seek(f.sourceHandle, 0, SeekOrigin::kEnd), 256 + int64_t{n} * 4800);
  // Emptied so that the text can only come back from the disk.
  ClearBuffer(4800, big.storage.recordBuffer);
  ASSERT_EQ(ReadRecord(big, 0), 1);
  EXPECT_STREQ(big.storage.recordBuffer, "far away cat");
  // 500000 / 16 = 31250 with remainder 0, so the record has the first place in its group, in
  // sector 31251 counting the header as sector 0.
  f.mapSector = n / 16 + 1;
  ASSERT_EQ(ReadMapSector(big, 0), 1);
  const uint8_t* sector = big.storage.mapSectorBuffer;
  EXPECT_EQ(sector[2 * kCat] | sector[2 * kCat + 1] << 8, mapBitMask[n % 16]);
  disk.Close(f.sourceHandle);
  disk.Close(f.indexHandle);
  ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
}  // namespace fich
