/*
 * Checks the header reading and writing, the trigram marking, the index naming and the encoding
 * detection against in-memory files, scripted key presses and recorded screens held by a test
 * session. Most tests fill slot 0 by hand, call one function and compare raw bytes at fixed
 * offsets, so a changed header layout shows up here at once. Marking is checked twice: on small
 * texts whose map words can be worked out by hand, and on pseudo-random bytes against a plain
 * byte-by-byte model. Failure cases inject file errors and must queue an Enter key first, because
 * the error message waits for it.
 */
#include "storage/card_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shell/start_up.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::FileOp;
using testing::TestSession;

// The words of a map sector whose bit `mask` is set.
std::vector<int> WordsWithBit(const uint8_t* sector, uint16_t mask) {
  std::vector<int> words;
  // All 256 words of the sector are scanned although hashes stop at 250, so a stray bit in words
  // 251 to 255 would appear in the result too.
  for (int w = 0; w < 256; ++w) {
    // Words lie low byte first: bytes 0x00, 0x01 give 0x0100, the bit of record 0 in its sector.
    uint16_t value = static_cast<uint16_t>(sector[2 * w] | sector[2 * w + 1] << 8);
    // A mask of several bits matches when one or more of them is set. Words come out in ascending
    // order, which is why the tests sort their expected lists before comparing.
    if (value & mask) words.push_back(w);
  }
  return words;
}

// Gives each test its own session, initialised before the test body runs, with slot 0 as the file
// under test. The image buffer is left unfilled and is passed to WriteHeaders as its work area, so
// expected header bytes must come from the writer and not from the buffer's earlier contents.
class CardFormatTest : public ::testing::Test {
 protected:
  CardFormatTest() { InitialiseState(t.session); }

  FileSlot& Slot() { return t.session.storage.slots[0]; }

  // Slot 0 holds a card file CARDS.fic with both files created and empty.
  void MakeCardSlot(int recordLength = 256, int rightMargin = 76) {
    // Tests that need a text file call this first and then change fileType and blockEnd. Calling
    // it again inside a loop creates both files anew and puts the slot back to a text card.
    FileSlot& f = Slot();
    std::strcpy(f.fileName, "CARDS.fic");
    f.recordLength = static_cast<int16_t>(recordLength);
    f.rightMargin = static_cast<int16_t>(rightMargin);
    f.fileType = FileType::kTextCard;
    f.sourceHandle = t.files.Create("CARDS.fic");
    f.indexHandle = t.files.Create("CARDS.map");
  }

  std::string Header(const std::string& magic) {
    // 256 bytes is a source header's size and half of an index header's; tests needing a full
    // index header append another 256 zero bytes. Bytes not covered by the magic stay zero.
    std::string h(256, '\0');
    h.replace(0, magic.size(), magic);
    return h;
  }

  uint8_t image[kHeaderImageSize];
  TestSession t;
};

TEST_F(CardFormatTest, TrigramBytesFoldAndSeparate) {
  // The pairs sit on the edges of each range: 32 is still a separator while '!' (33) is kept, and
  // 0xC0 and 0xDB lie just outside the high-bit letters 0xC1 to 0xDA, which move up by 32 as 'A'
  // to 'Z' do.
  const struct {
    uint8_t in, out;
  } cases[] = {{0, 0},     {9, 0},       {32, 0},      {'!', '!'},   {'A', 'a'},  {'Z', 'z'},
               {'a', 'a'}, {0xC1, 0xE1}, {0xDA, 0xFA}, {0xC0, 0xC0}, {0xDB, 0xDB}};
  for (const auto& c : cases) EXPECT_EQ(MapTrigramByte(c.in), c.out) << int(c.in);
}

TEST_F(CardFormatTest, IndexFileNames) {
  const struct {
    const char* source;
    const char* index;
  } cases[] = {// 8.3 names, with and without a drive or an extension.
               {"b:LETTERS", "b:LETTERS.map"},
               {"a:NOTES.TXT", "a:NOTES.map"},
               {"CARDS.fic", "CARDS.map"},
               {"NOTES.", "NOTES.map"},
               {"ABCDEFGH.TXT", "ABCDEFGH.map"},
               // A longer stem is kept whole; the stem ends at the first dot.
               {"a:ABCDEFGHIJKL", "a:ABCDEFGHIJKL.map"},
               {"kitchen-herbs.fic", "kitchen-herbs.map"},
               {"b:kitchen-herbs.fic", "b:kitchen-herbs.map"},
               {"my.notes.txt", "my.map"}};
  // The name buffer has exactly the promised size and is not cleared, so the string comparison
  // also depends on the function writing the closing NUL.
  for (const auto& c : cases) {
    char name[kIndexNameSize];
    MakeIndexFileName(c.source, name);
    EXPECT_STREQ(name, c.index);
  }
}

TEST_F(CardFormatTest, TheCatSetsTwoWords) {
  // The hash is (100a + 10b + c) mod 251 over folded bytes. "the" gives 11600 + 1040 + 101 =
  // 12741, which leaves 191; "cat" gives 9900 + 970 + 116 = 10986, which leaves 193. The space
  // breaks the run, so "he " and " ca" set nothing.
  MakeCardSlot();
  uint8_t sector[512] = {};
  MarkRecordTrigrams(t.session, 0, 5, reinterpret_cast<const uint8_t*>("The cat"), sector);
  EXPECT_EQ(WordsWithBit(sector, mapBitMask[5]), (std::vector<int>{191, 193}));
  // The mask with record 5's bit removed covers the other 15 records of the sector, whose bits
  // marking must leave alone.
  EXPECT_EQ(WordsWithBit(sector, 0xFFFF ^ mapBitMask[5]), std::vector<int>{});
  // Record 16 mod 16 = 0 lies at 0x0100: byte 2h+1, bit 0.
  std::memset(sector, 0, sizeof sector);
  MarkRecordTrigrams(t.session, 0, 0, reinterpret_cast<const uint8_t*>("cat"), sector);
  EXPECT_EQ(sector[2 * 193 + 1], 0x01);
  EXPECT_EQ(sector[2 * 193], 0x00);
  // Clearing has to go through all words, since the bits alone do not tell which trigrams the old
  // record text had.
  ClearRecordBits(0, sector);
  EXPECT_EQ(WordsWithBit(sector, 0xFFFF), std::vector<int>{});
}

// A search matches a card's first 1,025 characters: a word ending at the
// last of them is mapped, one ending after it is not.
TEST_F(CardFormatTest, TheFirst1025CharactersOfACardAreMapped) {
  struct Case {
    int lastLetter;  // where "cat" ends
    bool mapped;
  };
  // Positions count from 0, so the 1,025 mapped bytes are 0 to 1024: a "cat" whose 't' is at 1024
  // counts, and one whose 't' is at 1025 loses its last letter and with it the trigram.
  const Case cases[] = {{1023, true}, {1024, true}, {1025, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastLetter);
    MakeCardSlot();
    // The filler is lastLetter - 2 bytes long, so "cat" starts at lastLetter - 2 and its 't' lands
    // on lastLetter. The two blanks at the filler's end keep 'x' and "cat" from forming mixed
    // trigrams.
    std::string text(c.lastLetter - 2, 'x');
    text[text.size() - 1] = ' ';
    text[text.size() - 2] = ' ';
    text += "cat";
    uint8_t sector[512] = {};
    MarkRecordTrigrams(t.session, 0, 3, reinterpret_cast<const uint8_t*>(text.c_str()), sector);
    // However long the run of 'x' is, it has a single trigram: 120 * 111 = 13320, which leaves 17.
    std::vector<int> words = {(100 * 'x' + 10 * 'x' + 'x') % 251};
    if (c.mapped) words.push_back((100 * 'c' + 10 * 'a' + 't') % 251);
    std::sort(words.begin(), words.end());
    EXPECT_EQ(WordsWithBit(sector, mapBitMask[3]), words);
  }
}

TEST_F(CardFormatTest, TextBlocksRunOnToTheEndOfBlockCharacter) {
  MakeCardSlot();
  Slot().fileType = FileType::kTextFile;
  Slot().blockEnd = '~';
  // A '~' within the first 257 bytes is text; the next one ends the scan.
  std::string text(512, ' ');
  // The '~' characters at 11 and 13 come too early to end the block and are hashed like other
  // text, giving "a~b" (word 14) and "~b~" (word 152).
  text.replace(10, 4, "a~b~");
  text.replace(300, 3, "dog");
  // This '~' at 400 is past byte 256 and ends the scan, so "cat" at 402 must leave word 193 clear.
  // The blank before it keeps it out of any trigram.
  text.replace(400, 5, "~ cat");
  uint8_t sector[512] = {};
  MarkRecordTrigrams(t.session, 0, 1, reinterpret_cast<const uint8_t*>(text.data()), sector);
  std::vector<int> expected{(100 * 'a' + 10 * '~' + 'b') % 251, (100 * '~' + 10 * 'b' + '~') % 251,
                            (100 * 'd' + 10 * 'o' + 'g') % 251};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(WordsWithBit(sector, mapBitMask[1]), expected);
}

TEST_F(CardFormatTest, TheEndOfBlockCharacterThatEndsTheScanIsMapped) {
  // The block that runs past byte 256 ends with its end-of-block character,
  // which the search matches as part of the block; nothing after it counts.
  MakeCardSlot();
  Slot().fileType = FileType::kTextFile;
  Slot().blockEnd = '~';
  std::string text(512, ' ');
  // The '~' falls at 307, so "nd~" is hashed (12126, word 78) before the scan stops. Were the scan
  // to go on, "d~x" and the "cat" at 400 would add words of their own.
  text.replace(300, 9, "the end~x");
  text.replace(400, 3, "cat");
  uint8_t sector[512] = {};
  MarkRecordTrigrams(t.session, 0, 4, reinterpret_cast<const uint8_t*>(text.data()), sector);
  std::vector<int> expected{(100 * 't' + 10 * 'h' + 'e') % 251, (100 * 'e' + 10 * 'n' + 'd') % 251,
                            (100 * 'n' + 10 * 'd' + '~') % 251};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(WordsWithBit(sector, mapBitMask[4]), expected);
}

TEST_F(CardFormatTest, TextFileBytesAreMappedWithoutTheirHighBit) {
  MakeCardSlot();
  Slot().fileType = FileType::kTextFile;
  Slot().blockEnd = 13;
  // 0xEF without its high bit is 0x6F, 'o', so the block maps as "hello" does. A card record would
  // keep the byte as 0xEF and get another word for the last trigram.
  std::string text = "hell\xef";
  text.resize(512, ' ');
  uint8_t sector[512] = {};
  MarkRecordTrigrams(t.session, 0, 2, reinterpret_cast<const uint8_t*>(text.data()), sector);
  std::vector<int> expected{(100 * 'h' + 10 * 'e' + 'l') % 251, (100 * 'e' + 10 * 'l' + 'l') % 251,
                            (100 * 'l' + 10 * 'l' + 'o') % 251};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(WordsWithBit(sector, mapBitMask[2]), expected);
}

TEST_F(CardFormatTest, HeadersOfANewCardFile) {
  MakeCardSlot(256, 76);
  ASSERT_EQ(WriteHeaders(t.session, HeadersToWrite::kBoth, 0, image), 1);
  // Fields sit at fixed offsets: the kind at 20, the record length at 30 as five characters padded
  // with blanks on the left, the margin mark 'M' at 50, the margin as a binary byte at 52 and the
  // file name at 80.
  std::string expected = Header("Fich Source V1.0");
  expected.replace(20, 4, "Text");
  expected.replace(30, 5, "  256");
  expected[50] = 'M';
  expected[52] = 76;
  expected.replace(80, 9, "CARDS.fic");
  EXPECT_EQ(t.files.FileContents("CARDS.fic"), expected);
  // When both headers are written, the index header's first half repeats the source header, "Text"
  // included, with only the 16 bytes of the magic replaced.
  std::string index = expected + std::string(256, '\0');
  index.replace(0, 16, "Fich Index  V1.0");
  // The index keeps its file's whole name in its second half.
  index.replace(256, 9, "CARDS.fic");
  EXPECT_EQ(t.files.FileContents("CARDS.map"), index);

  // The index header alone has no "Text"; a text file's has its kind and
  // end-of-block character.
  Slot().fileType = FileType::kTextFile;
  // The kind is stored as a digit, 3 becoming '3' at byte 25, while the end-of-block character is
  // stored as the byte itself, 10 being '\n' at byte 26.
  Slot().textKind = 3;
  Slot().blockEnd = 10;
  Slot().recordLength = 4800;
  ASSERT_EQ(WriteHeaders(t.session, HeadersToWrite::kIndex, 0, image), 1);
  std::string alone = t.files.FileContents("CARDS.map");
  EXPECT_EQ(alone.substr(20, 4), std::string(4, '\0'));
  EXPECT_EQ(alone.substr(25, 2), "3\n");
  // The explicit length 6 keeps the embedded zero byte in the expected string, so the byte after
  // the five-character length field is checked as well.
  EXPECT_EQ(alone.substr(30, 6), std::string(" 4800\0", 6));
}

TEST_F(CardFormatTest, HeaderWriteFailuresAreReported) {
  struct Case {
    FileOp op;
    int passes;
    bool shortWrite;
    const char* message;
    size_t indexSize;
  };
  // The passes field is how many operations of that kind succeed before one fails. With 0 the
  // source header's write fails; with 1 the source is stored and the index header's seek or write
  // fails. In every case the index file must stay empty, and a short write counts as a failure
  // like an error does.
  const Case cases[] = {
      {FileOp::kWrite, 0, false, "ERROR in storing source file header!  ", 0},
      {FileOp::kWrite, 0, true, "ERROR in storing source file header!  ", 0},
      {FileOp::kWrite, 1, false, "ERROR in storing index file header!  ", 0},
      {FileOp::kSeek, 1, false, "ERROR in storing index file header!  ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case needs its own session, so that a failure set up for one case, or the files and
    // recorded screens it leaves, cannot affect the next.
    TestSession fresh;
    InitialiseState(fresh.session);
    FileSlot& f = fresh.session.storage.slots[0];
    std::strcpy(f.fileName, "X.fic");
    f.recordLength = 100;
    f.sourceHandle = fresh.files.Create("X.fic");
    f.indexHandle = fresh.files.Create("X.map");
    if (c.shortWrite) {
      fresh.files.ShortWriteAfter(c.passes, 10);
    } else {
      fresh.files.FailAfter(c.op, c.passes, FileError::kIo);
    }
    // The Enter that dismisses the error message has to be queued before the call, which waits for
    // it.
    fresh.keys.Add("\r");
    fresh.keys.RecordScreens(true);
    EXPECT_EQ(WriteHeaders(fresh.session, HeadersToWrite::kBoth, 0, image), 0);
    EXPECT_EQ(fresh.session.storage.storageError, 5);
    EXPECT_EQ(testing::DumpRow(fresh.keys.screens()[0], 2).substr(0, strlen(c.message)), c.message);
    EXPECT_EQ(fresh.files.FileContents("X.map").size(), c.indexSize);
  }
}

TEST_F(CardFormatTest, ReadingHeadersBack) {
  struct Case {
    const char* name;
    std::string source;
    char fileType;
    int recordLength;
    int rightMargin;
  };
  // The length argument must be exactly five characters, since it replaces five bytes; another
  // size would shift the margin mark at 50 and the margin at 52.
  auto card = [this](const char* length, int marginMark, int margin, char kind = 'T') {
    std::string h = Header("Fich Source V1.0");
    h[20] = kind;
    h.replace(30, 5, length);
    h[50] = static_cast<char>(marginMark);
    h[52] = static_cast<char>(margin);
    return h;
  };
  // A stored margin counts only with the 'M' mark and within range; 0, 77 or a missing mark all
  // give 76. The text file has no header at all: its first ten bytes are not the magic's, so it
  // gets fixed values, a record length of 256 and margin 76.
  const Case cases[] = {
      {"margin kept", card("  256", 'M', 40), 'T', 256, 40},
      {"margin 0", card("  256", 'M', 0), 'T', 256, 76},
      {"margin 77", card("  256", 'M', 77), 'T', 256, 76},
      {"no margin mark", card("   32", 'X', 40), 'T', 32, 76},
      {"data card file", card(" 4800", 'M', 10, 'D'), 'D', 4800, 10},
      {"a text file", std::string("Dear John,\r\n"), 'F', 256, 76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.files.PutFile("H.fic", c.source);
    // The type is cleared so that the one checked below must come from this read and not from the
    // previous case.
    Slot().fileType = FileType::kNone;
    Slot().sourceHandle = t.files.Open("H.fic");
    EXPECT_EQ(ReadHeaders(t.session, 0, HeadersToRead::kSource), 1);
    EXPECT_EQ(Slot().fileType, static_cast<FileType>(c.fileType));
    EXPECT_EQ(Slot().recordLength, c.recordLength);
    EXPECT_EQ(Slot().rightMargin, c.rightMargin);
    EXPECT_EQ(Slot().workMargin, c.rightMargin);
    t.files.Close(Slot().sourceHandle);
  }
}

TEST_F(CardFormatTest, CardFilesWithoutAUsableRecordLengthAreRefused) {
  // The accepted lengths run from 32 to 4800, so 31 and 4801 are the nearest refused values.
  // Blank, non-numeric and negative fields are refused with the same error, and each string keeps
  // to the field's five characters.
  for (const char* length : {"abc  ", "   31", " 4801", "     ", "    0", "-4800"}) {
    SCOPED_TRACE(length);
    std::string h = Header("Fich Source V1.0");
    h[20] = 'T';
    h.replace(30, 5, length);
    t.files.PutFile("H.fic", h);
    Slot().sourceHandle = t.files.Open("H.fic");
    t.keys.Add("\r");
    t.keys.RecordScreens(true);
    EXPECT_EQ(ReadHeaders(t.session, 0, HeadersToRead::kSource), 0);
    EXPECT_EQ(t.session.storage.storageError, kBadRecordLength);
    // The 67 characters of the message and 13 blanks fill the whole 80-column row, so leftovers of
    // earlier text on row 2 would fail the comparison.
    EXPECT_EQ(testing::DumpRow(t.keys.screens().back(), 2),
              "Invalid record length in source header!  Press <enter> to continue " +
                  std::string(13, ' '));
    t.files.Close(Slot().sourceHandle);
  }
}

TEST_F(CardFormatTest, IndexHeaderVersionAndTextKind) {
  struct Case {
    const char* name;
    std::string index;
    int result;
    int storageError;
  };
  std::string good = Header("Fich Index  V1.0");
  good[25] = '2';
  good[26] = '~';
  // Only the two version digits decide whether an index is accepted: this header has no magic and
  // is still read. It is also just 256 bytes long, so a short index file is not refused for its
  // size.
  std::string odd(256, 'z');
  odd[13] = '1';
  odd[15] = '0';
  std::string v2 = good;
  v2[13] = '2';
  // The accepted cases stand first, before a refusal has set storageError. An empty file reads
  // without an error but has no version digits, so it counts as a wrong version (4) and not as a
  // failed read (3).
  const Case cases[] = {
      {"version 1.0", good, 1, 0},
      {"any bytes with 1 and 0 in place", odd, 1, 0},
      {"version 2.0", v2, 0, 4},
      {"empty", std::string(), 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.files.PutFile("H.map", c.index);
    // The text kind and end-of-block character are taken from the index header only for a text
    // file, so the slot must already have that type before the index is read.
    Slot().fileType = FileType::kTextFile;
    Slot().indexHandle = t.files.Open("H.map");
    if (c.result == 0) t.keys.Add("\r");
    EXPECT_EQ(ReadHeaders(t.session, 0, HeadersToRead::kIndex), c.result);
    EXPECT_EQ(t.session.storage.storageError, c.storageError);
    if (c.name == std::string("version 1.0")) {
      EXPECT_EQ(Slot().textKind, 2);
      EXPECT_EQ(Slot().blockEnd, '~');
    }
    t.files.Close(Slot().indexHandle);
  }

  // A failed read is not a wrong version.
  t.files.PutFile("H.map", good);
  Slot().indexHandle = t.files.Open("H.map");
  // With no passes allowed, the very first read fails. That is the index header's, which kBoth
  // reads before the source header.
  t.files.FailAfter(FileOp::kRead, 0, FileError::kIo);
  t.keys.Add("\r");
  EXPECT_EQ(ReadHeaders(t.session, 0, HeadersToRead::kBoth), 0);
  EXPECT_EQ(t.session.storage.storageError, 3);
}

// The trigram words of `text` as the marking defines them, one byte at a
// time: the bytes folded, a separator (32 or less) breaking the trigram, a
// card ending at its zero byte or after 1,025 bytes, a text block at its
// end-of-block character past byte 256 (bit 7 stripped before the hash).
std::vector<int> PlainTrigramWords(const std::string& text, bool textFile, int blockEnd) {
  std::vector<int> words;
  int a = 0;
  int b = 0;
  // The caller's text must hold at least this many bytes, because the loop indexes it without
  // looking at its size.
  const int limit = textFile ? 512 : 1025;
  for (int i = 0; i < limit; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (!textFile && c == 0) break;
    // Bit 7 is dropped before the separator test, so in a text file 0x8D becomes 13 and breaks a
    // trigram, while in a card it is an ordinary byte.
    uint8_t m = textFile ? c & 0x7F : c;
    m = m <= 32 ? 0 : FoldLetter(m);
    // A zero in any of the three places means a separator or the start of the text, so a word is
    // recorded only for three mapped bytes in a row.
    if (a != 0 && b != 0 && m != 0) words.push_back((100 * a + 10 * b + m) % 251);
    a = b;
    b = m;
    // The raw byte is compared, not the stripped one, so an end character of 0x8D is not matched
    // by 0x0D. The check comes after the trigram is recorded, which lets the end character itself
    // be part of the last one.
    if (textFile && c == blockEnd && i > 256) break;
  }
  std::sort(words.begin(), words.end());
  // A trigram that occurs twice, or two trigrams with the same hash, set one bit only, so the
  // model's list must hold each word once.
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

TEST_F(CardFormatTest, EveryByteIsMarkedAsThePlainDefinitionSays) {
  struct Case {
    char fileType;
    int blockEnd;
  };
  // 0x8D is an end character whose stripped form is a separator, and 'x' is one that also hashes
  // as a letter; the two cover both ways the last byte of a block can behave.
  const std::vector<Case> cases = {{'T', 13}, {'F', 13}, {'F', 10}, {'F', 0x8D}, {'F', 'x'}};
  for (const Case& c : cases) {
    MakeCardSlot();
    Slot().fileType = static_cast<FileType>(c.fileType);
    Slot().blockEnd = static_cast<int16_t>(c.blockEnd);
    // The fixed seed is set again for each case, so every run and every file kind sees the same
    // 200 texts and a failing round can be repeated.
    uint32_t x = 99;
    for (int round = 0; round < 200; ++round) {
      SCOPED_TRACE(std::string(1, c.fileType) + " " + std::to_string(c.blockEnd) + " round " +
                   std::to_string(round));
      // Every byte value, most of them letters, a zero byte now and then.
      std::string text(1026, '\0');
      for (char& byte : text) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = x >> 16;
        // Three bytes in four are 'A' to 'G', so that trigrams are frequent; the rest can take any
        // value. About one byte in 1,024 comes out zero, so some cards end early and others run to
        // the 1,025-byte limit.
        byte = static_cast<char>(r % 4 != 0 ? 'A' + r % 7 : r >> 3);
      }
      text[1025] = 0;
      // Taking the round modulo 16 exercises each bit of the map words, in both the high and the
      // low byte.
      const int j = round % 16;
      uint8_t sector[512] = {};
      MarkRecordTrigrams(t.session, 0, j, reinterpret_cast<const uint8_t*>(text.data()), sector);
      EXPECT_EQ(WordsWithBit(sector, mapBitMask[j]),
                PlainTrigramWords(text, c.fileType == 'F', c.blockEnd));
      EXPECT_EQ(WordsWithBit(sector, 0xFFFF ^ mapBitMask[j]), std::vector<int>{});
    }
  }
}

TEST(TextEncodingDetectionTest, ATextIsUtf8ByItsMarkOrItsMultiByteCharacters) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string euro = "\xE2\x82\xAC";
  // A full sample (the file goes on past it) whose last character is cut.
  std::string cutAtEnd = std::string(kEncodingSample - 2, 'a');
  cutAtEnd.replace(0, euro.size(), euro);
  cutAtEnd += euro.substr(0, 2);
  struct Case {
    const char* name;
    std::string sample;
    bool whole;
    TextEncoding encoding;
    int textStart;
  };
  // A byte order mark settles the matter even if invalid bytes follow. Without one, a single
  // invalid sequence outweighs valid ones, and at least one complete multi-byte character is
  // needed: a cut tail alone, or plain ASCII, stays code page 437.
  const Case cases[] = {
      {"a byte order mark", bom + "plain", true, TextEncoding::kUtf8, 3},
      {"a mark before bytes that are no UTF-8", bom + "caf\x82", true, TextEncoding::kUtf8, 3},
      {"valid two-byte characters", "M\xC3\xBCller, M\xC3\xBCnchen\r\n", true, TextEncoding::kUtf8,
       0},
      {"four-byte character", "clef \xF0\x9D\x84\x9E", true, TextEncoding::kUtf8, 0},
      {"ASCII only", "Dear John,\r\n", true, TextEncoding::kCodePage437, 0},
      {"empty", "", true, TextEncoding::kCodePage437, 0},
      {"code page 437 bytes", "caf\x82 na\x8Bve", true, TextEncoding::kCodePage437, 0},
      {"valid then a stray byte", "M\xC3\xBCller \xFF", true, TextEncoding::kCodePage437, 0},
      {"an overlong form", "\xC0\xAF and \xC3\xA9", true, TextEncoding::kCodePage437, 0},
      {"cut at the sample's end", cutAtEnd, false, TextEncoding::kUtf8, 0},
      {"cut where the file ends", "caf\xC3", true, TextEncoding::kCodePage437, 0},
      {"only a cut character", std::string(kEncodingSample - 1, 'a') + "\xC3", false,
       TextEncoding::kCodePage437, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from -1, a value no case expects, shows that textStart is set for code page 437
    // results too.
    int16_t textStart = -1;
    EXPECT_EQ(DetectTextEncoding(reinterpret_cast<const uint8_t*>(c.sample.data()),
                                 static_cast<int64_t>(c.sample.size()), c.whole, &textStart),
              c.encoding);
    EXPECT_EQ(textStart, c.textStart);
  }
}

TEST_F(CardFormatTest, TheEncodingMarkGoesInBothHeadersAndComesBack) {
  MakeCardSlot(256, 76);
  Slot().encoding = TextEncoding::kUtf8;
  ASSERT_EQ(WriteHeaders(t.session, HeadersToWrite::kBoth, 0, image), 1);
  const std::string source = t.files.FileContents("CARDS.fic");
  const std::string index = t.files.FileContents("CARDS.map");
  EXPECT_EQ(source[kEncodingAt], 'U');
  EXPECT_EQ(index[kEncodingAt], 'U');
  // Nothing else differs from a code page 437 file's headers.
  Slot().encoding = TextEncoding::kCodePage437;
  // The second write goes over the first in the same files, so the zero expected at byte 24 must
  // actually be written; skipping it would leave the old 'U' there.
  ASSERT_EQ(WriteHeaders(t.session, HeadersToWrite::kBoth, 0, image), 1);
  std::string plain = t.files.FileContents("CARDS.fic");
  EXPECT_EQ(plain[kEncodingAt], '\0');
  plain[kEncodingAt] = 'U';
  EXPECT_EQ(plain, source);

  // Read back: the source header's mark decides a card file's encoding.
  for (const TextEncoding encoding : {TextEncoding::kUtf8, TextEncoding::kCodePage437}) {
    Slot().encoding = encoding;
    ASSERT_EQ(WriteHeaders(t.session, HeadersToWrite::kBoth, 0, image), 1);
    // The slot is given the opposite encoding before reading, so the right answer can only come
    // from the header.
    Slot().encoding =
        encoding == TextEncoding::kUtf8 ? TextEncoding::kCodePage437 : TextEncoding::kUtf8;
    ASSERT_EQ(ReadHeaders(t.session, 0, HeadersToRead::kBoth), 1);
    EXPECT_EQ(Slot().encoding, encoding);
    EXPECT_EQ(Slot().textStart, 0);
  }
}

TEST_F(CardFormatTest, ATextFilesIndexRecordsHowItIsRead) {
  struct Case {
    const char* name;
    std::string text;
    char indexMark;
    TextEncoding encoding;
    int textStart;
  };
  // The mark in the index outranks detection, as the marked ASCII text shows, while a zero mark
  // leaves the choice to the text's first bytes. Where the text starts depends on the file itself:
  // 3 only when the byte order mark is there.
  const Case cases[] = {
      {"UTF-8 text, marked index", "\xEF\xBB\xBFZo\xC3\xAB\r\n", 'U', TextEncoding::kUtf8, 3},
      {"UTF-8 text, older index", "Zo\xC3\xAB\r\n", 0, TextEncoding::kUtf8, 0},
      {"ASCII text, older index", "Zoe\r\n", 0, TextEncoding::kCodePage437, 0},
      // An index built when the text was read as UTF-8 keeps it so.
      {"ASCII text, marked index", "Zoe\r\n", 'U', TextEncoding::kUtf8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.files.PutFile("NOTES.TXT", c.text);
    std::string index = Header("Fich Index  V1.0") + std::string(256, '\0');
    index[kEncodingAt] = c.indexMark;
    index[25] = '1';
    index[26] = '\r';
    t.files.PutFile("NOTES.map", index);
    FileSlot& f = Slot();
    // A fresh slot drops the encoding, text start and handles of the previous case.
    f = FileSlot{};
    f.sourceHandle = t.files.Open("NOTES.TXT");
    f.indexHandle = t.files.Open("NOTES.map");
    // The source is read by itself first, so that the slot is known to be a text file when kBoth
    // takes up the index header before the source.
    ASSERT_EQ(ReadHeaders(t.session, 0, HeadersToRead::kSource), 1);
    ASSERT_EQ(f.fileType, FileType::kTextFile);
    ASSERT_EQ(ReadHeaders(t.session, 0, HeadersToRead::kBoth), 1);
    EXPECT_EQ(f.encoding, c.encoding);
    EXPECT_EQ(f.textStart, c.textStart);

    // Indexing writes what the slot reads it as.
    ASSERT_EQ(WriteHeaders(t.session, HeadersToWrite::kIndex, 0, image), 1);
    EXPECT_EQ(t.files.FileContents("NOTES.map")[kEncodingAt],
              c.encoding == TextEncoding::kUtf8 ? 'U' : '\0');
    t.files.Close(f.sourceHandle);
    t.files.Close(f.indexHandle);
  }
}

}  // namespace
}  // namespace fich
