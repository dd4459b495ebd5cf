/*
 * Drives the creation of a card file with scripted keys and in-memory files, then compares the
 * slot's fields, the screens shown and the bytes left on disk. A session's slot needs its file
 * name, its keys queued and its faults planted before CreateCardFile is called, because that call
 * reads the answers to the end before it returns. Cases that would disturb one another get a
 * session of their own, since a create changes the slot, the files and the key queue together. The
 * test of unbuilt sources and the test of the encoding choice need no session: they pass bytes or
 * variables straight to IsUnbuiltSource and ChooseNewFileEncoding.
 */
#include "storage/card_create.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/text_index.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using namespace std::string_literals;
using testing::DumpRow;
using testing::FileOp;
using testing::ProgramEnded;
using testing::TestSession;

// Holds one session whose slot 0 is named and ready to be built. GoogleTest makes a new fixture
// for each TEST_F, so files and keys do not carry over between tests, only between rounds of a
// loop that keeps using `t`.
class CardCreateTest : public ::testing::Test {
 protected:
  CardCreateTest() {
    InitialiseState(s);
    FillControlTranslation(s);
    std::strcpy(Slot().fileName, "CARDS.fic");
    // Recording starts before the first key is read, so that a screen's index in the list equals
    // the number of keys read before it.
    t.keys.RecordScreens(true);
  }

  FileSlot& Slot() { return s.storage.slots[0]; }

  // Runs CreateCardFile on slot 0 with `keys`, all of which must be read.
  int Create(const std::string& keys) {
    t.keys.Add(keys);
    // Stays -1, which is no result of CreateCardFile, when the keys run out, so a caller that
    // expects 1 fails as well.
    int result = -1;
    try {
      result = CreateCardFile(s, 0, image);
    } catch (const ProgramEnded& end) {
      ADD_FAILURE() << "ran out of keys:\n" << end.screen;
    }
    // Keys left over mean that a question was skipped or an answer was taken earlier than the
    // script assumes.
    EXPECT_EQ(t.keys.remaining(), 0u);
    return result;
  }

  // True when row 2 began with `text` at some key read.
  bool Shown(const std::string& text) {
    for (const std::string& screen : t.keys.screens()) {
      // rfind with position 0 can match only at the row's start, so this is a prefix test; the
      // rest of the row may hold a typed answer.
      if (DumpRow(screen, 2).rfind(text, 0) == 0) return true;
    }
    return false;
  }

  TestSession t;
  Session& s = t.session;
  // Needs no initial value: WriteHeaders clears the whole work area before it fills in a header.
  uint8_t image[kHeaderImageSize];
};

// Each key string is 'y' or 'Y' for the build question, then the length and the margin, each ended
// by Enter. An empty margin stands for 77 and is kept as 76, the answer less one.
TEST_F(CardCreateTest, AnswersAreCheckedAndStored) {
  struct Case {
    std::string keys;
    int recordLength;
    int rightMargin;         // the answer less one
    std::string lengthText;  // source header bytes 30-34
  };
  // In the out-of-range case 31, 4801, "abc" and an empty answer are refused before " 100" is
  // taken as 100; then 1, 78 and "x" are refused before 77 is taken and kept as 76.
  const std::vector<Case> cases = {
      {"y256\r\r", 256, 76, "  256"},
      {"Y4800\r\r", 4800, 76, " 4800"},
      {"y32\r2\r", 32, 1, "   32"},
      // Out of range, or no number: asked again without a message.
      {"y31\r4801\rabc\r\r 100\r1\r78\rx\r77\r", 100, 76, "  100"},
      // Only four characters are read.
      {"y10000\r\r", 1000, 76, " 1000"},
      // Esc at the margin asks the length again.
      {"y256\r\x1b"
       "512\r40\r",
       512, 39, "  512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TestSession fresh;
    InitialiseState(fresh.session);
    std::strcpy(fresh.session.storage.slots[0].fileName, "CARDS.fic");
    fresh.keys.Add(c.keys);
    ASSERT_EQ(CreateCardFile(fresh.session, 0, image), 1);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    const FileSlot& f = fresh.session.storage.slots[0];
    EXPECT_EQ(f.recordLength, c.recordLength);
    EXPECT_EQ(f.rightMargin, c.rightMargin);
    EXPECT_EQ(f.workMargin, c.rightMargin);
    std::string source = fresh.files.FileContents("CARDS.fic");
    // The size is asserted, not just expected, because the lines below read at offsets 30 and 52,
    // which a shorter string would not have.
    ASSERT_EQ(source.size(), 256u);
    EXPECT_EQ(source.substr(30, 5), c.lengthText);
    EXPECT_EQ(static_cast<uint8_t>(source[52]), c.rightMargin);
    std::string index = fresh.files.FileContents("CARDS.map");
    ASSERT_EQ(index.size(), 512u);
    // WriteHeaders puts "Text" at byte 20 in its source branch only. The index gets it because
    // both headers are written from one image in one call, the source first.
    EXPECT_EQ(index.substr(20, 4), "Text");
    EXPECT_TRUE(fresh.files.OpenHandles().empty());
  }
}

TEST_F(CardCreateTest, TheQuestionsAndTheDefaultMargin) {
  ASSERT_EQ(Create("y256\r\r"), 1);
  EXPECT_TRUE(Shown("Unable to open file.  Do you want to build the file? (y/n) "));
  EXPECT_TRUE(Shown("Maximum Characters Per Record: (32 - 4800) "));
  EXPECT_TRUE(Shown("Right margin: (2 - 77) "));
  // An empty margin shows the 77 it stands for, at column 24.
  EXPECT_EQ(t.Row(2).substr(0, 27), "Right margin: (2 - 77)  77 ");
}

TEST_F(CardCreateTest, EscAtTheMarginClearsTheLengthAnswer) {
  // The literal is split after \x1b because a hex escape takes every hex digit that follows:
  // "\x1b64" would be one escape, not Esc, '6' and '4'.
  ASSERT_EQ(Create("y256\r\x1b"
                   "64\r\r"),
            1);
  // The screen as the second length answer was begun: the field is empty.
  const auto& screens = t.keys.screens();
  // One screen is kept per key read: y, 2, 5, 6, Enter and Esc take indexes 0 to 5, so index 6 is
  // the screen at the '6' of "64", before it is echoed. The padding and the cut to 80 make the
  // comparison cover the whole row, so a leftover "256" would show.
  EXPECT_EQ(DumpRow(screens[6], 2),
            ("Maximum Characters Per Record: (32 - 4800) "s + std::string(80, ' ')).substr(0, 80));
  EXPECT_EQ(Slot().recordLength, 64);
}

TEST_F(CardCreateTest, DecliningLeavesTheSlotClosedAndCreatesNothing) {
  // The ways out: 'n' at once, a key that is no answer and then 'N', Esc at an empty length, and
  // Esc after a digit was typed and erased.
  for (const std::string& keys : {"n"s, "xN"s, "y\x1b"s, "y4\b\x1b"s}) {
    SCOPED_TRACE(keys);
    TestSession fresh;
    InitialiseState(fresh.session);
    FileSlot& f = fresh.session.storage.slots[0];
    std::strcpy(f.fileName, "CARDS.fic");
    // Starts as open so that the closed status checked below must have been set by the create.
    f.status = SlotStatus::kOpen;
    fresh.keys.Add(keys);
    // 27 is also the code of the Esc key, but a plain 'n' gives the same result.
    EXPECT_EQ(CreateCardFile(fresh.session, 0, image), 27);
    EXPECT_EQ(f.status, SlotStatus::kClosed);
    EXPECT_EQ(f.fileName[0], 0);
    EXPECT_TRUE(fresh.files.FileNames().empty());
  }
}

TEST_F(CardCreateTest, ANewCardFileCarriesNoTextKind) {
  // Leftovers of a text file in the slot. Were the type still kTextFile when WriteHeaders runs,
  // byte 25 would hold '3' and byte 26 would hold 10, so the create has to reset the type first.
  Slot().fileType = FileType::kTextFile;
  Slot().textKind = 3;
  Slot().blockEnd = 10;
  ASSERT_EQ(Create("y256\r\r"), 1);
  for (const std::string& name : {"CARDS.fic"s, "CARDS.map"s}) {
    std::string bytes = t.files.FileContents(name);
    EXPECT_EQ(bytes[25], 0) << name;
    EXPECT_EQ(bytes[26], 0) << name;
  }
}

TEST_F(CardCreateTest, FailuresAreReportedAndLeaveNoFileOpen) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*fault)(testing::MemoryFileServices&);
    int storageError;
    std::string message;
  };
  // The number given to a fault is how many calls succeed first: kCreate with 0 fails the source's
  // creation, with 1 the index's. ShortWriteAfter(1, 100) lets the source header through and then
  // stores only 100 of the index header's 512 bytes, which WriteHeaderBytes counts as a failure
  // because the count differs.
  const std::vector<Case> cases = {
      {"source create",
       [](testing::MemoryFileServices& m) { m.FailAfter(FileOp::kCreate, 0, FileError::kNoSpace); },
       2, "ERROR has occured during creation of file !! "},
      // After the look at the index for the file it names and at both
      // names, the source's open to take it when it is empty: only a
      // missing file is created.
      {"source open",
       [](testing::MemoryFileServices& m) { m.FailAfter(FileOp::kOpen, 3, FileError::kIo); }, 2,
       "Unable to create file: input/output error  "},
      {"index create",
       [](testing::MemoryFileServices& m) { m.FailAfter(FileOp::kCreate, 1, FileError::kNoSpace); },
       1, "Unable to open index file!  "},
      {"source header write",
       [](testing::MemoryFileServices& m) { m.FailAfter(FileOp::kWrite, 0, FileError::kIo); }, 5,
       "ERROR in storing source file header!  "},
      {"short index header write",
       [](testing::MemoryFileServices& m) { m.ShortWriteAfter(1, 100); }, 5,
       "ERROR in storing index file header!  "},
      {"flush",
       [](testing::MemoryFileServices& m) { m.FailAfter(FileOp::kFlush, 1, FileError::kIo); }, 5,
       "Error saving to disk: input/output error  "},
      {"folder entry",
       [](testing::MemoryFileServices& m) { m.FailAfter(FileOp::kFlushFolder, 1, FileError::kIo); },
       2, "Error saving to disk: input/output error  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession fresh;
    InitialiseState(fresh.session);
    std::strcpy(fresh.session.storage.slots[0].fileName, "CARDS.fic");
    c.fault(fresh.files);
    fresh.keys.Add("y256\r\r\r");  // the last Enter ends the message's wait
    fresh.keys.RecordScreens(true);
    EXPECT_EQ(CreateCardFile(fresh.session, 0, image), 0);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    EXPECT_EQ(fresh.session.storage.slots[0].status, SlotStatus::kNone);
    EXPECT_EQ(fresh.session.storage.storageError, c.storageError);
    // The last recorded screen is the one at the final Enter, when the message is still on row 2.
    EXPECT_EQ(DumpRow(fresh.keys.screens().back(), 2).rfind(c.message, 0), 0u)
        << DumpRow(fresh.keys.screens().back(), 2);
    EXPECT_TRUE(fresh.files.OpenHandles().empty());
    // The handles must be reset in the slot as well as closed, or later code could use a handle
    // that no longer belongs to this file.
    EXPECT_EQ(fresh.session.storage.slots[0].sourceHandle, kNoHandle);
    EXPECT_EQ(fresh.session.storage.slots[0].indexHandle, kNoHandle);
    // Neither file of the failed create is left: the name is free again.
    EXPECT_EQ(fresh.files.FileNames(), std::vector<std::string>{});
  }
}

// The files put there differ from the slot's "CARDS.fic" in letter case, so the expected names
// also show that the create took the existing files and did not make a second pair beside them.
TEST_F(CardCreateTest, AFailedCreateKeepsTheFilesThatWereThereEmptied) {
  // The Open flow builds over an empty source file, and an index file may
  // have been left behind: those stay, without what the create wrote.
  struct Case {
    const char* what;
    bool sourceThere;
    bool indexThere;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"an empty source file", true, false, {"cards.FIC"}},
      {"an old index file", false, true, {"Cards.map"}},
      {"both", true, true, {"cards.FIC", "Cards.map"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession fresh;
    InitialiseState(fresh.session);
    std::strcpy(fresh.session.storage.slots[0].fileName, "CARDS.fic");
    if (c.sourceThere) fresh.files.PutFile("cards.FIC", "");
    // Nine bytes are too short to reach the source name kept in an index header's second half.
    // That name reads as empty, so the index does not count as another file's and the create goes
    // on to empty it.
    if (c.indexThere) fresh.files.PutFile("Cards.map", "old index");
    fresh.files.ShortWriteAfter(1, 100);  // the index header
    fresh.keys.Add("y256\r\r\r");
    EXPECT_EQ(CreateCardFile(fresh.session, 0, image), 0);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    EXPECT_EQ(fresh.files.FileNames(), c.left);
    // Empty means that both the old text and the 100 bytes of the short write are gone.
    for (const std::string& name : c.left) EXPECT_EQ(fresh.files.FileContents(name), "") << name;
    EXPECT_TRUE(fresh.files.OpenHandles().empty());
  }
}

// "Fich Sour" is one byte short of the ten that mark a cut-off header, "Fich Sourcx" has those ten
// but differs at the eleventh, and the last one is a whole header of 256 bytes.
TEST_F(CardCreateTest, AFileThatHoldsBytesIsNeverEmptied) {
  // Filled since the Open flow found it missing or empty; a card file of
  // no records too.
  for (const std::string& bytes :
       {"x"s, "Fich Sour"s, "Fich Sourcx"s, testing::SourceHeaderBytes("CARDS.fic", 64)}) {
    SCOPED_TRACE(bytes);
    TestSession fresh;
    InitialiseState(fresh.session);
    std::strcpy(fresh.session.storage.slots[0].fileName, "CARDS.fic");
    fresh.files.PutFile("CARDS.fic", bytes);
    fresh.keys.Add("y256\r\r\r");
    fresh.keys.RecordScreens(true);
    EXPECT_EQ(CreateCardFile(fresh.session, 0, image), 0);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    EXPECT_EQ(DumpRow(fresh.keys.screens().back(), 2).rfind("The file is not empty!  ", 0), 0u);
    EXPECT_EQ(fresh.files.FileContents("CARDS.fic"), bytes);
    // No index may appear either: the refusal comes before one is made.
    EXPECT_EQ(fresh.files.FileNames(), std::vector<std::string>{"CARDS.fic"});
    EXPECT_TRUE(fresh.files.OpenHandles().empty());
  }
}

TEST_F(CardCreateTest, AnUnbuiltFileIsBuiltOver) {
  // As a create cut off by a power cut leaves it.
  std::string utf8 = testing::SourceHeaderBytes("CARDS.fic", 4800, 2);
  utf8[kEncodingAt] = static_cast<char>(kEncodingMark);
  for (const std::string& bytes : {std::string(256, '\0'), "Fich Sourc"s, utf8.substr(0, 200)}) {
    SCOPED_TRACE(bytes.size());
    t.files.PutFile("CARDS.fic", bytes);
    // The session is shared by the rounds, so the index built in the round before is removed and
    // the name set anew.
    t.files.Remove("CARDS.map");
    std::strcpy(Slot().fileName, "CARDS.fic");
    ASSERT_EQ(Create("y256\r\r"), 1);
    EXPECT_EQ(t.files.FileContents("CARDS.fic"), testing::SourceHeaderBytes("CARDS.fic", 256));
    EXPECT_EQ(t.files.FileContents("CARDS.map"), testing::IndexHeaderBytes("CARDS.fic", 256));
  }
}

TEST(UnbuiltSourceTest, OnlyWhatACreateCutOffLeaves) {
  // The margins kept for the widest and narrowest margins asked (77, 2).
  const std::string header = testing::SourceHeaderBytes("b:LONGER-NAME.fic", 32, 76);
  std::string utf8 = testing::SourceHeaderBytes("CARDS.fic", 4800, 1);
  utf8[kEncodingAt] = static_cast<char>(kEncodingMark);
  // Byte 60 lies between the margin at 52 and the name at 80, where this header holds zero; 100
  // bytes are enough to include it.
  std::string strayZero = header.substr(0, 100);
  strayZero[60] = 'x';
  // Zero bytes need the s suffix or an explicit count, since a string made from a plain "\0" would
  // end at the NUL and repeat the empty case. In "the header then zeros" the first 40 bytes agree,
  // but byte 50 is zero where a header has 'M'. The margin of 77 is refused because answers of 2
  // to 77 are kept as 1 to 76.
  const struct Case {
    const char* what;
    std::string bytes;
    bool unbuilt;
  } cases[] = {
      {"empty", "", true},
      {"one zero byte", "\0"s, true},
      {"a header of zeros", std::string(256, '\0'), true},
      {"zeros past a header", std::string(257, '\0'), false},
      {"zeros and a byte", std::string(100, '\0') + "x", false},
      {"the magic's first 10 bytes", header.substr(0, 10), true},
      {"the whole magic", header.substr(0, 16), true},
      {"to the record length", header.substr(0, 35), true},
      {"to the name", header.substr(0, 90), true},
      {"all but the last byte", header.substr(0, 255), true},
      {"a UTF-8 header's start", utf8.substr(0, 120), true},
      // Never a create's: text a text file holds, or a whole header.
      {"the magic's first 9 bytes", header.substr(0, 9), false},
      {"one byte of the magic", "F", false},
      {"10 ordinary bytes", "Plain text", false},
      {"a text of the magic", "Fich Source V1.0 is the format\n", false},
      {"an index header's start", "Fich Index  V1.0", false},
      {"a byte where the header has zero", strayZero, false},
      {"a margin no create keeps", testing::SourceHeaderBytes("CARDS.fic", 64, 77).substr(0, 60),
       false},
      {"the header then zeros", header.substr(0, 40) + std::string(60, '\0'), false},
      {"a whole header", header, false},
      {"a header and a record", header + std::string(32, 'r'), false},
  };
  for (const Case& c : cases) {
    // The size is passed with the bytes because many cases contain zeros, at which a C string
    // would end.
    EXPECT_EQ(IsUnbuiltSource(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                              static_cast<int64_t>(c.bytes.size())),
              c.unbuilt)
        << c.what;
  }
}

TEST(NewFileEncodingTest, TheLocaleAndFichEncodingChoose) {
  constexpr TextEncoding k437 = TextEncoding::kCodePage437;
  constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    const char* fichEncoding;
    bool chosen;
    TextEncoding encoding;
  };
  // "utf8" is accepted as a locale's character set but refused as a value of FICH_ENCODING, which
  // takes only the names ParseEncodingName knows.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, true, k437},
      {nullptr, nullptr, "C", nullptr, true, k437},
      {nullptr, nullptr, "POSIX", nullptr, true, k437},
      {nullptr, nullptr, "C.UTF-8", nullptr, true, kUtf8},
      {nullptr, nullptr, "de_DE.utf8", nullptr, true, kUtf8},
      {nullptr, nullptr, "de_DE.UTF-8@euro", nullptr, true, kUtf8},
      {nullptr, nullptr, "de_DE", nullptr, true, k437},
      {nullptr, nullptr, "de_DE.ISO-8859-1", nullptr, true, k437},
      // LC_ALL, then LC_CTYPE, then LANG; an empty one counts as unset.
      {"C", "C.UTF-8", "C.UTF-8", nullptr, true, k437},
      {"", "C.UTF-8", "C", nullptr, true, kUtf8},
      {nullptr, "C", "C.UTF-8", nullptr, true, k437},
      {"", "", "en_US.UTF-8", nullptr, true, kUtf8},
      // FICH_ENCODING over the locale, in either case; empty: unset.
      {"C.UTF-8", nullptr, nullptr, "cp437", true, k437},
      {"C", nullptr, nullptr, "UTF-8", true, kUtf8},
      {"C.UTF-8", nullptr, nullptr, "", true, kUtf8},
      {"C.UTF-8", nullptr, nullptr, "latin1", false, k437},
      {"C.UTF-8", nullptr, nullptr, "utf8", false, k437},
  };
  for (const Case& c : cases) {
    // Null pointers are shown as "-", since building a std::string from null is undefined.
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCtype ? c.lcCtype : "-") + " " +
                 (c.lang ? c.lang : "-") + " " + (c.fichEncoding ? c.fichEncoding : "-"));
    auto variable = [&](const char* name) -> const char* {
      // Comparing through a std::string compares the text; == between two char pointers would
      // compare addresses.
      const std::string n = name;
      return n == "LC_ALL"          ? c.lcAll
             : n == "LC_CTYPE"      ? c.lcCtype
             : n == "LANG"          ? c.lang
             : n == "FICH_ENCODING" ? c.fichEncoding
                                    : nullptr;
    };
    TextEncoding encoding = k437;
    std::string error;
    EXPECT_EQ(ChooseNewFileEncoding(variable, &encoding, &error), c.chosen);
    if (c.chosen) {
      EXPECT_EQ(encoding, c.encoding);
    } else {
      // Every case with `chosen` false must give a fichEncoding, because it is built into the
      // expected message: "latin1" gives "FICH_ENCODING is utf-8 or cp437, not 'latin1'".
      EXPECT_EQ(error,
                "FICH_ENCODING is utf-8 or cp437, not '" + std::string(c.fichEncoding) + "'");
    }
  }
}

TEST_F(CardCreateTest, ANewCardFileHasTheEncodingChosenAtStart) {
  // Whatever the slot held before.
  Slot().encoding = TextEncoding::kCodePage437;
  // The slot holds the other encoding in both halves of this test, so the result can only have
  // come from newFileEncoding.
  s.storage.newFileEncoding = TextEncoding::kUtf8;
  ASSERT_EQ(Create("y256\r\r"), 1);
  const std::string source = t.files.FileContents("CARDS.fic");
  const std::string index = t.files.FileContents("CARDS.map");
  EXPECT_EQ(source[kEncodingAt], 'U');
  EXPECT_EQ(index[kEncodingAt], 'U');
  EXPECT_EQ(Slot().encoding, TextEncoding::kUtf8);

  // A code page 437 file is byte for byte what it always was: only the mark
  // tells the two apart.
  t.files.Remove("CARDS.fic");
  t.files.Remove("CARDS.map");
  std::strcpy(Slot().fileName, "CARDS.fic");
  s.storage.newFileEncoding = TextEncoding::kCodePage437;
  Slot().encoding = TextEncoding::kUtf8;
  // This create can succeed only because the first pair was removed: the earlier source holds a
  // whole header, which CreateSourceFile refuses to build over.
  ASSERT_EQ(Create("y256\r\r"), 1);
  std::string plainSource = t.files.FileContents("CARDS.fic");
  std::string plainIndex = t.files.FileContents("CARDS.map");
  EXPECT_EQ(plainSource, testing::SourceHeaderBytes("CARDS.fic", 256, 76));
  // Setting the mark in the plain copies must make them equal to the UTF-8 pair, which proves that
  // the headers differ in that one byte.
  plainSource[kEncodingAt] = 'U';
  plainIndex[kEncodingAt] = 'U';
  EXPECT_EQ(plainSource, source);
  EXPECT_EQ(plainIndex, index);
}

}  // namespace
}  // namespace fich
