#include "storage/open_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "storage/text_index.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using namespace std::string_literals;
using testing::CardFileBytes;
using testing::DumpRow;
using testing::FileOp;
using testing::IndexHeaderBytes;
using testing::ProgramEnded;
using testing::SourceHeaderBytes;
using testing::TestSession;

// The right margin of the card files here: not the default, so that the
// margin read back is the header's.
constexpr int kMargin = 60;

class OpenFileTest : public ::testing::Test {
 protected:
  OpenFileTest() { Restart(); }

  // A fresh program state over the same files, none of them open.
  void Restart() {
    for (FileHandle h : t.files.OpenHandles()) t.files.Close(h);
    InitialiseState(s);
    FillControlTranslation(s);
    t.keys.RecordScreens(true);
  }

  FileSlot& Slot() { return s.storage.slots[0]; }

  // A card file `name` with two records of 64 bytes, and its index when
  // `indexName` is given.
  void CardFile(const std::string& name, const std::string& indexName = "") {
    t.files.PutFile(name, CardFileBytes(name, 64, {"The cat\r", ""}, kMargin));
    if (!indexName.empty()) {
      t.files.PutFile(indexName, IndexHeaderBytes(name, 64, kMargin) + std::string(512, '\0'));
    }
  }

  // Runs the Open flow for slot 0 with `keys`, all of which must be read.
  int Open(const std::string& keys) {
    t.keys.Add(keys);
    int result = -1;
    try {
      result = OpenSlotFile(s, 0);
    } catch (const ProgramEnded& end) {
      ADD_FAILURE() << "ran out of keys:\n" << end.screen;
    }
    EXPECT_EQ(t.keys.remaining(), 0u);
    return result;
  }

  // Whether row `row` began with `text` at key read `i`.
  bool ShownAt(int i, const std::string& text, int row = 2) {
    const auto& screens = t.keys.screens();
    if (i >= static_cast<int>(screens.size())) return false;
    return DumpRow(screens[i], row).rfind(text, 0) == 0;
  }

  // The handles the slot holds, as the file double should see them.
  std::vector<FileHandle> SlotHandles() {
    std::vector<FileHandle> handles;
    for (FileHandle h : {Slot().sourceHandle, Slot().indexHandle}) {
      if (h != kNoHandle) handles.push_back(h);
    }
    std::sort(handles.begin(), handles.end());
    return handles;
  }

  TestSession t;
  Session& s = t.session;
};

TEST_F(OpenFileTest, NamesAreCompleted) {
  struct Case {
    char drive;
    std::string keys;
    std::string fileName;
    std::string indexName;
  };
  const std::vector<Case> cases = {
      {0, "NOTES\r", "NOTES.fic", "NOTES.map"},
      {'b', "NOTES\r", "b:NOTES.fic", "b:NOTES.map"},
      {'b', "a:NOTES\r", "a:NOTES.fic", "a:NOTES.map"},
      {0, "NOTES.\r", "NOTES", "NOTES.map"},
      {0, "NOTES.TXT\r", "NOTES.TXT", "NOTES.map"},
      {0, "ABCDEFGHIJ\r", "ABCDEFGHIJ.fic", "ABCDEFGHIJ.map"},
      // Any other key that ends the field counts as Enter.
      {0, "NOTES\0="s, "NOTES.fic", "NOTES.map"},
      // A longer stem, also with the drive, is kept whole, and so is its
      // index's.
      {0, "ABCDEFGHIJK\r", "ABCDEFGHIJK.fic", "ABCDEFGHIJK.map"},
      {'b', "ABCDEFGHI\r", "b:ABCDEFGHI.fic", "b:ABCDEFGHI.map"},
      {'b', "NOTES.TEXTFILE\r", "b:NOTES.TEXTFILE", "b:NOTES.map"},
      {0, "kitchen-herbs\r", "kitchen-herbs.fic", "kitchen-herbs.map"},
      {'b', "kitchen-herbs\r", "b:kitchen-herbs.fic", "b:kitchen-herbs.map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TestSession fresh;
    InitialiseState(fresh.session);
    fresh.session.storage.drivePrefix = c.drive;
    fresh.files.PutFile(c.fileName, CardFileBytes(c.fileName, 64, {}, kMargin));
    fresh.files.PutFile(c.indexName, IndexHeaderBytes(c.fileName, 64, kMargin));
    fresh.keys.Add(c.keys);
    ASSERT_EQ(OpenSlotFile(fresh.session, 0), 1);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    const FileSlot& f = fresh.session.storage.slots[0];
    EXPECT_STREQ(f.fileName, c.fileName.c_str());
    EXPECT_EQ(f.status, SlotStatus::kOpen);
    EXPECT_EQ(fresh.files.HandleName(f.sourceHandle), c.fileName);
    EXPECT_EQ(fresh.files.HandleName(f.indexHandle), c.indexName);
  }
}

TEST_F(OpenFileTest, TheNamePrompt) {
  CardFile("NOTES.fic", "NOTES.map");
  t.keys.Add("NOTES");
  ASSERT_EQ(Open("\r"), 1);
  const std::string& asking = t.keys.screens()[0];
  EXPECT_EQ(DumpRow(asking, 1).substr(0, 20), "Open Primary file   ");
  EXPECT_EQ(DumpRow(asking, 2).substr(0, 12), "FILE NAME:  ");
  EXPECT_EQ(DumpRow(asking, 51), "cursor 2 11");
  // The completed name at row 1 column 26 while the flow goes on; rows 1
  // and 2 are clear at the end.
  EXPECT_EQ(t.Row(1), std::string(80, ' '));
  EXPECT_EQ(Slot().fileType, FileType::kTextCard);
  EXPECT_EQ(Slot().recordLength, 64);
  EXPECT_EQ(Slot().recordBase, 256);
  EXPECT_EQ(Slot().rightMargin, 60);
  EXPECT_EQ(Slot().mapSectorCount, 1);
  EXPECT_EQ(t.files.OpenHandles(), SlotHandles());
}

TEST_F(OpenFileTest, ANameTypedInUtf8OpensThatFile) {
  // The field's whole width, 14 cells, in 18 bytes.
  const std::string name = "M\xc3\xbcller \xce\xb1\xce\xb2 \xe6\x9d\xb1 x";
  CardFile(name + ".fic", name + ".map");
  ASSERT_EQ(Open(name + "\r"), 1);
  EXPECT_EQ(std::string(Slot().fileName), name + ".fic");
  EXPECT_EQ(Slot().recordLength, 64);
}

TEST_F(OpenFileTest, EscOrNoNameClosesTheSlot) {
  for (const std::string& keys : {"\x1b"s, "\r"s, "AB\x1b"s}) {
    SCOPED_TRACE(keys);
    CardFile("CARDS.fic", "CARDS.map");
    ASSERT_EQ(Open("CARDS\r"), 1);
    ASSERT_EQ(Slot().status, SlotStatus::kOpen);
    EXPECT_EQ(Open(keys), 27);
    EXPECT_EQ(Slot().status, SlotStatus::kClosed);
    EXPECT_TRUE(t.files.OpenHandles().empty());
  }
}

TEST_F(OpenFileTest, AMissingSourceIsOfferedToBeBuilt) {
  ASSERT_EQ(Open("CARDS\ry256\r\r"), 1);
  // Key read 6, after the name: the question, and the completed name on
  // row 1 at column 26.
  EXPECT_TRUE(ShownAt(6, "Unable to open file.  Do you want to build the file? (y/n) "));
  EXPECT_TRUE(ShownAt(6, "Open Primary file         CARDS.fic ", 1));
  EXPECT_EQ(t.files.FileContents("CARDS.fic").size(), 256u);
  EXPECT_EQ(t.files.FileContents("CARDS.map").size(), 512u);
  EXPECT_EQ(Slot().status, SlotStatus::kOpen);
  EXPECT_EQ(Slot().fileType, FileType::kTextCard);
  EXPECT_EQ(Slot().recordBase, 256);
  EXPECT_EQ(Slot().recordLength, 256);
  EXPECT_EQ(Slot().mapSectorCount, 0);
  EXPECT_EQ(RecordCount(s, 0), 0);
  EXPECT_EQ(t.files.OpenHandles(), SlotHandles());
}

TEST_F(OpenFileTest, AnEmptySourceIsReportedThenOfferedToBeBuilt) {
  // An unbuilt one too, as a create cut off by a power cut leaves the
  // pair: the new pair is built over it.
  std::string utf8 = SourceHeaderBytes("CARDS.fic", 4800, 2);
  utf8[kEncodingAt] = static_cast<char>(kEncodingMark);
  const struct Case {
    const char* what;
    std::string source;
    std::string index;  // none when empty
  } cases[] = {
      {"empty", "", ""},
      {"a header of zeros", std::string(256, '\0'), std::string(512, '\0')},
      {"the magic's first 10 bytes, the index whole", "Fich Sourc",
       IndexHeaderBytes("CARDS.fic", 64)},
      {"most of another header", utf8.substr(0, 255), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : t.files.FileNames()) t.files.Remove(name.c_str());
    Restart();
    t.files.PutFile("CARDS.fic", c.source);
    if (!c.index.empty()) t.files.PutFile("CARDS.map", c.index);
    const int base = static_cast<int>(t.keys.screens().size());
    ASSERT_EQ(Open("CARDS\r\ry128\r\r"), 1);
    EXPECT_TRUE(ShownAt(base + 6, "Fich file is empty!  Press <enter> to continue "));
    EXPECT_TRUE(ShownAt(base + 7, "Unable to open file.  Do you want to build the file? (y/n) "));
    EXPECT_EQ(t.files.FileContents("CARDS.fic"), SourceHeaderBytes("CARDS.fic", 128));
    EXPECT_EQ(t.files.FileContents("CARDS.map"), IndexHeaderBytes("CARDS.fic", 128));
    EXPECT_EQ(Slot().recordLength, 128);
    EXPECT_EQ(t.files.OpenHandles(), SlotHandles());
  }
}

TEST_F(OpenFileTest, DecliningToBuildCreatesNothing) {
  EXPECT_EQ(Open("CARDS\rn"), 27);
  EXPECT_EQ(Slot().status, SlotStatus::kClosed);
  EXPECT_EQ(Slot().fileName[0], 0);
  EXPECT_TRUE(t.files.FileNames().empty());
  EXPECT_TRUE(t.files.OpenHandles().empty());
}

TEST_F(OpenFileTest, AFailedBuildEndsWithZero) {
  t.files.FailAfter(FileOp::kCreate, 0, FileError::kNoSpace);
  EXPECT_EQ(Open("CARDS\ry256\r\r\r"), 0);
  EXPECT_EQ(Slot().status, SlotStatus::kNone);
  EXPECT_TRUE(t.files.OpenHandles().empty());
}

TEST_F(OpenFileTest, AFileThatCannotBeOpenedIsNeverBuiltOver) {
  struct Case {
    FileError error;
    std::string message;
  };
  for (const Case& c : {Case{FileError::kNoPermission, "Unable to open file: permission denied  "},
                        Case{FileError::kIo, "Unable to open file: input/output error  "},
                        Case{FileError::kNoDrive, "Unable to open file: no such drive  "}}) {
    SCOPED_TRACE(c.message);
    TestSession fresh;
    InitialiseState(fresh.session);
    fresh.files.PutFile("CARDS.fic", "precious");
    // Neither for writing nor for reading.
    fresh.files.FailAfter(FileOp::kOpen, 0, c.error, testing::MemoryFileServices::kEveryCall);
    // The message's wait, then the name prompt again, given up.
    fresh.keys.Add("CARDS\r\r\x1b");
    fresh.keys.RecordScreens(true);
    EXPECT_EQ(OpenSlotFile(fresh.session, 0), 27);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    const auto& screens = fresh.keys.screens();
    EXPECT_EQ(DumpRow(screens[6], 2).rfind(c.message + "Press <enter> to continue ", 0), 0u);
    EXPECT_EQ(DumpRow(screens[7], 2).substr(0, 12), "FILE NAME:  ");
    EXPECT_EQ(fresh.session.storage.storageError, kUnreadableFile);
    EXPECT_EQ(fresh.files.FileContents("CARDS.fic"), "precious");
    EXPECT_EQ(fresh.files.Calls(FileOp::kCreate), 0);
    EXPECT_TRUE(fresh.files.OpenHandles().empty());
  }
}

TEST_F(OpenFileTest, AnUnusableIndexIsOfferedToBeRebuilt) {
  struct Case {
    const char* what;
    std::string index;  // empty: no index file
    bool present;
    std::string message;
  };
  std::string wrongVersion = IndexHeaderBytes("CARDS.fic", 64, kMargin);
  wrongVersion[13] = '2';
  const std::vector<Case> cases = {
      {"missing", "", false, "Unable to open index file!  "},
      {"empty", "", true, "Index file is empty!! "},
      {"short", std::string(511, 'x'), true, "Index file is empty!! "},
      {"wrong version", wrongVersion, true, "Not a version 1.0 Index file.  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession fresh;
    InitialiseState(fresh.session);
    std::string source = CardFileBytes("CARDS.fic", 64, {"", "The cat"}, kMargin);
    fresh.files.PutFile("CARDS.fic", source);
    if (c.present) fresh.files.PutFile("CARDS.map", c.index);
    fresh.keys.Add("CARDS\r\ry");
    fresh.keys.RecordScreens(true);
    ASSERT_EQ(OpenSlotFile(fresh.session, 0), 1);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    const auto& screens = fresh.keys.screens();
    EXPECT_EQ(DumpRow(screens[6], 2).rfind(c.message + "Press <enter> to continue ", 0), 0u)
        << DumpRow(screens[6], 2);
    EXPECT_EQ(DumpRow(screens[7], 2).substr(0, 19), "Index file? (Y/N)  ");
    EXPECT_EQ(DumpRow(screens[7], 51), "cursor 2 18");
    // Rebuilt: the header and one sector in which record 2 holds "cat".
    std::string index = fresh.files.FileContents("CARDS.map");
    ASSERT_EQ(index.size(), 1024u);
    EXPECT_EQ(index.substr(0, 16), "Fich Index  V1.0");
    const int cat = (100 * 'c' + 10 * 'a' + 't') % 251;
    EXPECT_EQ(static_cast<uint8_t>(index[512 + 2 * cat + 1]), 0x04);
    EXPECT_EQ(fresh.files.FileContents("CARDS.fic"), source);
    const FileSlot& f = fresh.session.storage.slots[0];
    EXPECT_EQ(f.status, SlotStatus::kOpen);
    EXPECT_EQ(f.recordLength, 64);
    EXPECT_EQ(f.mapSectorCount, 1);
    EXPECT_EQ(fresh.files.OpenHandles().size(), 2u);
  }
}

TEST_F(OpenFileTest, ACardFileMustBeIndexed) {
  CardFile("CARDS.fic");
  // The index message's wait, N, the refusal's wait, then Esc at the name.
  ASSERT_EQ(Open("CARDS\r\rn\r\x1b"), 27);
  EXPECT_TRUE(ShownAt(6, "Unable to open index file!  Press <enter> to continue "));
  EXPECT_TRUE(ShownAt(7, "Index file? (Y/N) "));
  EXPECT_TRUE(ShownAt(8, "Fich files must be indexed!  Press <enter> to continue "));
  EXPECT_TRUE(ShownAt(9, "FILE NAME: "));
  EXPECT_EQ(Slot().status, SlotStatus::kClosed);
  EXPECT_FALSE(t.files.Exists("CARDS.map"));
  EXPECT_TRUE(t.files.OpenHandles().empty());
}

TEST_F(OpenFileTest, HeaderReadFailures) {
  struct Case {
    const char* what;
    int passes;  // reads that succeed first: the whole file of only a
                 // header (whether it is unbuilt), then the source header
    int failedReads;
    std::string keys;
    int result;
    std::string message;
  };
  const std::vector<Case> cases = {
      // The index header again with the source header: it reads this time.
      {"index once", 2, 1, "CARDS\r\r", 1, "Error reading index header.  "},
      // Twice: the name is asked again.
      {"index twice", 2, 2, "CARDS\r\r\r\x1b", 27, "Error reading index header.  "},
      // The source header read with both at the end: the name again.
      {"source at the end", 4, 1, "CARDS\r\r\x1b", 27, "Error reading source header.  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession fresh;
    InitialiseState(fresh.session);
    fresh.files.PutFile("CARDS.fic", SourceHeaderBytes("CARDS.fic", 64, kMargin));
    fresh.files.PutFile("CARDS.map", IndexHeaderBytes("CARDS.fic", 64, kMargin));
    // The source header is read first.
    fresh.files.FailAfter(FileOp::kRead, c.passes, FileError::kIo, c.failedReads);
    fresh.keys.Add(c.keys);
    fresh.keys.RecordScreens(true);
    EXPECT_EQ(OpenSlotFile(fresh.session, 0), c.result);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    EXPECT_EQ(DumpRow(fresh.keys.screens()[6], 2).rfind(c.message, 0), 0u);
    if (c.result != 1) {
      EXPECT_EQ(DumpRow(fresh.keys.screens().back(), 2).substr(0, 12), "FILE NAME:  ");
    }
    const FileSlot& f = fresh.session.storage.slots[0];
    EXPECT_EQ(f.status, c.result == 1 ? SlotStatus::kOpen : SlotStatus::kClosed);
    EXPECT_EQ(fresh.files.OpenHandles().size(), c.result == 1 ? 2u : 0u);
  }
}

TEST_F(OpenFileTest, ABadRecordLengthIsRefused) {
  for (int length : {0, 20, 4801, 32767}) {
    SCOPED_TRACE(length);
    TestSession fresh;
    InitialiseState(fresh.session);
    std::string source = SourceHeaderBytes("CARDS.fic", length, kMargin) + std::string(100, 'x');
    fresh.files.PutFile("CARDS.fic", source);
    fresh.files.PutFile("CARDS.map", IndexHeaderBytes("CARDS.fic", 64, kMargin));
    fresh.keys.Add("CARDS\r\r\x1b");
    fresh.keys.RecordScreens(true);
    EXPECT_EQ(OpenSlotFile(fresh.session, 0), 27);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    std::string refusal = DumpRow(fresh.keys.screens()[6], 2);
    EXPECT_NE(refusal.find("  Press <enter> to continue "), std::string::npos) << refusal;
    EXPECT_EQ(DumpRow(fresh.keys.screens()[7], 2).substr(0, 12), "FILE NAME:  ");
    EXPECT_EQ(fresh.files.FileContents("CARDS.fic"), source);
    EXPECT_TRUE(fresh.files.OpenHandles().empty());
  }
}

TEST_F(OpenFileTest, ATextFileMayStayUnindexed) {
  const std::string text = "Plain text\r\nof some length\r\n";
  t.files.PutFile("NOTES.TXT", text);
  // The index message's wait, N, then the kind and the end of block.
  ASSERT_EQ(Open("NOTES.TXT\r\rn2\r"), 1);
  EXPECT_EQ(Slot().status, SlotStatus::kOpen);
  EXPECT_EQ(Slot().notIndexed, IndexUse::kNotUsed);
  EXPECT_EQ(Slot().fileType, FileType::kTextFile);
  EXPECT_EQ(Slot().recordLength, 256);
  EXPECT_EQ(Slot().recordBase, 0);
  EXPECT_EQ(Slot().textKind, 2);
  EXPECT_EQ(Slot().blockEnd, 13);
  EXPECT_FALSE(t.files.Exists("NOTES.map"));
  EXPECT_EQ(t.files.OpenHandles(), std::vector<FileHandle>{Slot().sourceHandle});
  EXPECT_EQ(t.files.FileContents("NOTES.TXT"), text);
}

TEST_F(OpenFileTest, AnIndexedTextFileOpensWithoutAQuestion) {
  const std::string text(700, 'w');
  t.files.PutFile("NOTES.TXT", text);
  // Esc at the kind goes back to the index step, which asks again.
  ASSERT_EQ(Open("NOTES.TXT\r\ry\x1b\ry3~"), 1);
  EXPECT_EQ(Slot().textKind, 3);
  EXPECT_EQ(Slot().blockEnd, 126);
  std::string index = t.files.FileContents("NOTES.map");
  ASSERT_EQ(index.size(), 1024u);
  EXPECT_EQ(index[25], '3');
  EXPECT_EQ(index[26], '~');

  // A later run opens it as it was described.
  Restart();
  ASSERT_EQ(Open("notes.txt\r"), 1);
  EXPECT_EQ(Slot().fileType, FileType::kTextFile);
  EXPECT_EQ(Slot().textKind, 3);
  EXPECT_EQ(Slot().blockEnd, 126);
  EXPECT_EQ(Slot().recordLength, 256);
  EXPECT_EQ(Slot().recordBase, 0);
  EXPECT_NE(Slot().notIndexed, IndexUse::kNotUsed);
  EXPECT_EQ(Slot().mapSectorCount, 1);
  EXPECT_EQ(t.files.FileContents("NOTES.TXT"), text);
}

TEST_F(OpenFileTest, ANameThatIsItsOwnIndexIsRefused) {
  // Its index would be the file itself, and building it would empty it.
  for (const std::string& name : {"NOTES.MAP"s, "notes.map"s, "b:LIST.Map"s}) {
    SCOPED_TRACE(name);
    TestSession fresh;
    InitialiseState(fresh.session);
    const std::string text = "Some text that is no index at all\r\n";
    fresh.files.PutFile(name, text);
    // The refusal's wait, then the name prompt again, given up.
    fresh.keys.Add(name + "\r\r\x1b");
    fresh.keys.RecordScreens(true);
    EXPECT_EQ(OpenSlotFile(fresh.session, 0), 27);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    const auto& screens = fresh.keys.screens();
    const size_t wait = name.size() + 1;
    ASSERT_GT(screens.size(), wait);
    EXPECT_EQ(DumpRow(screens[wait], 2),
              "The .map extension is for index files!  Press <enter> to continue     "
              "          ");
    EXPECT_EQ(DumpRow(screens[wait + 1], 2).substr(0, 12), "FILE NAME:  ");
    EXPECT_EQ(fresh.files.FileContents(name), text);
    EXPECT_EQ(fresh.files.Calls(FileOp::kCreate), 0);
    EXPECT_EQ(fresh.files.Calls(FileOp::kOpen), 0);
    EXPECT_EQ(fresh.session.storage.slots[0].status, SlotStatus::kClosed);
  }
}

TEST_F(OpenFileTest, RecordsLieWhereTheNewFilesKindPutsThem) {
  // A text file first: its records start at offset 0.
  t.files.PutFile("NOTES.TXT", "Plain text\r\n");
  ASSERT_EQ(Open("NOTES.TXT\r\rn1\r"), 1);
  ASSERT_EQ(Slot().recordBase, 0);
  // Then a card file whose first header read fails once: the name is asked
  // again, and the second time makes it a card file, with its records after
  // the header.
  CardFile("CARDS.fic", "CARDS.map");
  t.files.FailAfter(FileOp::kRead, 0, FileError::kIo);
  ASSERT_EQ(Open("CARDS\r\rCARDS\r"), 1);
  EXPECT_TRUE(
      ShownAt(static_cast<int>(t.keys.screens().size()) - 7, "Error reading source header.  "));
  EXPECT_EQ(Slot().fileType, FileType::kTextCard);
  EXPECT_EQ(Slot().recordBase, 256);
  // So writing record 1 leaves the header alone.
  const std::string before = t.files.FileContents("CARDS.fic");
  ClearBuffer(64, s.storage.recordBuffer);
  std::memcpy(s.storage.recordBuffer, "dog", 3);
  Slot().currentRecord = 1;
  ASSERT_EQ(WriteRecord(s, 0), 1);
  const std::string after = t.files.FileContents("CARDS.fic");
  EXPECT_EQ(after.substr(0, 256), before.substr(0, 256));
  EXPECT_EQ(after.substr(256, 4), "dog"s + '\0');
}

TEST_F(OpenFileTest, ReopeningClosesTheOldFilesFirst) {
  CardFile("CARDS.fic", "CARDS.map");
  ASSERT_EQ(Open("CARDS\r"), 1);
  ASSERT_EQ(t.files.OpenHandles().size(), 2u);
  // Another name that does not exist, and the build declined.
  EXPECT_EQ(Open("OTHER\rn"), 27);
  EXPECT_EQ(Slot().status, SlotStatus::kClosed);
  EXPECT_TRUE(t.files.OpenHandles().empty());
  // The same name again gets fresh handles, the old ones closed.
  ASSERT_EQ(Open("CARDS\r"), 1);
  ASSERT_EQ(Open("CARDS\r"), 1);
  EXPECT_EQ(t.files.OpenHandles(), SlotHandles());
}

// The index header of the text file `name` as indexing writes it: kind
// digit `kind` and end of block `blockEnd`, then `sectors` empty map
// sectors.
std::string TextIndexBytes(const std::string& name, char kind, char blockEnd, int sectors = 1) {
  std::string index = testing::LoneIndexHeaderBytes(name, 256, 76);
  index[25] = kind;
  index[26] = blockEnd;
  return index + std::string(512 * sectors, '\0');
}

TEST_F(OpenFileTest, AnUnreadableFirstHeaderAsksForTheNameAgain) {
  // The file's kind is unknown then: nothing may be built for it.
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* message;
  };
  const char* const kHeader = "Error reading source header.  Press <enter> ";
  std::string text;
  while (text.size() <= 256) text += "Plain text\r\nof some length\r\n";
  const std::vector<Case> cases = {
      {"NOTES.TXT", {{"NOTES.TXT", text}}, kHeader},
      // A file no longer than a header is read whole first, to tell
      // whether it is unbuilt.
      {"SHORT.TXT",
       {{"SHORT.TXT", "Plain text\r\n"}},
       "Unable to open file: input/output error  Press <enter> "},
      {"CARDS.fic",
       {{"CARDS.fic", CardFileBytes("CARDS.fic", 64, {"The cat"}, kMargin)},
        {"CARDS.map", IndexHeaderBytes("CARDS.fic", 64, kMargin) + std::string(512, '\0')}},
       kHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession fresh;
    InitialiseState(fresh.session);
    for (const auto& [name, bytes] : c.files) fresh.files.PutFile(name, bytes);
    fresh.files.FailAfter(FileOp::kRead, 0, FileError::kIo);
    // The message's wait, then Esc at the name prompt.
    fresh.keys.Add(c.name + "\r\r\x1b");
    fresh.keys.RecordScreens(true);
    EXPECT_EQ(OpenSlotFile(fresh.session, 0), 27);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    const auto& screens = fresh.keys.screens();
    const size_t wait = c.name.size() + 1;
    ASSERT_GT(screens.size(), wait + 1);
    EXPECT_EQ(DumpRow(screens[wait], 2).rfind(c.message, 0), 0u) << DumpRow(screens[wait], 2);
    EXPECT_EQ(DumpRow(screens[wait + 1], 2).substr(0, 12), "FILE NAME:  ");
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(fresh.files.FileContents(name), bytes);
    EXPECT_EQ(fresh.files.FileNames().size(), c.files.size());
    EXPECT_EQ(fresh.files.Calls(FileOp::kCreate), 0);
    EXPECT_TRUE(fresh.files.OpenHandles().empty());
  }
}

TEST_F(OpenFileTest, AnIndexOfAnotherKindIsNotThisFilesIndex) {
  const std::string text = "Plain text\r\nof some length\r\n";
  const std::string cards = CardFileBytes("CARDS.fic", 64, {"The cat"}, kMargin);
  // NOTES.fic's index, which NOTES.TXT shares.
  const std::string cardIndex = IndexHeaderBytes("NOTES.fic", 64, kMargin) + std::string(512, '\0');
  // What a text file whose first read failed was indexed with: no kind,
  // no end of block.
  const std::string kindless = TextIndexBytes("NOTES.TXT", 0, 0);
  const std::string textIndex = TextIndexBytes("CARDS.TXT", '1', 13);
  struct Case {
    const char* what;
    std::string name;  // as typed
    std::string source;
    std::string index;
    std::string keys;  // after the name
    int result;
    std::string message;  // row 2 at the first key read after the name
    std::string next;     // row 2 at the key read after that
    bool rebuilt;         // the index was built anew for this file
  };
  const std::string another = " is the index of another file!  Press <enter> to continue ";
  const std::vector<Case> cases = {
      // A text file opens without it: its kind is asked, nothing built.
      {"a card file's beside a text file", "NOTES.TXT", text, cardIndex, "\r\r2\r", 1,
       "NOTES.map" + another, "File type:  1.ASCII    2.WordStar    3.WordPerfect ", false},
      {"a kindless one beside a text file", "NOTES.TXT", text, kindless, "\r\r1\r", 1,
       "NOTES.map" + another, "File type:  1.ASCII    2.WordStar    3.WordPerfect ", false},
      {"with a drive", "b:NOTES.TXT", text, cardIndex, "\r\r1\r", 1, "b:NOTES.map" + another,
       "File type:  1.ASCII    2.WordStar    3.WordPerfect ", false},
      // Esc at the kind: the name again, given up.
      {"a card file's, Esc at the kind", "NOTES.TXT", text, cardIndex, "\r\r\x1b\x1b", 27,
       "NOTES.map" + another, "File type:  1.ASCII    2.WordStar    3.WordPerfect ", false},
      // A card file offers to index itself; only Y rebuilds it.
      {"a text file's beside a card file, kept", "CARDS", cards, textIndex, "\r\rn\r\x1b", 27,
       "CARDS.map" + another, "Index file? (Y/N) ", false},
      {"a text file's beside a card file, rebuilt", "CARDS", cards, textIndex, "\r\ry", 1,
       "CARDS.map" + another, "Index file? (Y/N) ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession fresh;
    InitialiseState(fresh.session);
    const bool drive = c.name.rfind("b:", 0) == 0;
    const bool textFile = c.name.find(".TXT") != std::string::npos;
    const std::string sourceName = c.name + (textFile ? "" : ".fic");
    const std::string indexName = drive ? "b:NOTES.map" : textFile ? "NOTES.map" : "CARDS.map";
    fresh.files.PutFile(sourceName, c.source);
    fresh.files.PutFile(indexName, c.index);
    fresh.keys.Add(c.name + c.keys);
    fresh.keys.RecordScreens(true);
    EXPECT_EQ(OpenSlotFile(fresh.session, 0), c.result);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    const auto& screens = fresh.keys.screens();
    const size_t first = c.name.size() + 1;
    ASSERT_GT(screens.size(), first + 1);
    EXPECT_EQ(DumpRow(screens[first], 2).rfind(c.message, 0), 0u) << DumpRow(screens[first], 2);
    EXPECT_EQ(DumpRow(screens[first + 1], 2).rfind(c.next, 0), 0u)
        << DumpRow(screens[first + 1], 2);
    EXPECT_EQ(fresh.files.FileContents(sourceName), c.source);
    const std::string index = fresh.files.FileContents(indexName);
    if (c.rebuilt) {
      ASSERT_EQ(index.size(), 1024u);
      EXPECT_EQ(index[25], '\0');
    } else {
      EXPECT_EQ(index, c.index);
    }
    const FileSlot& f = fresh.session.storage.slots[0];
    if (c.result == 1 && textFile) {
      EXPECT_EQ(f.notIndexed, IndexUse::kNotUsed);
      EXPECT_EQ(f.indexHandle, kNoHandle);
      EXPECT_EQ(f.textKind, c.keys[2] - '0');
      EXPECT_EQ(f.recordLength, 256);
    }
    if (c.result == 1) {
      EXPECT_EQ(f.status, SlotStatus::kOpen);
      EXPECT_EQ(fresh.files.OpenHandles().size(), textFile ? 1u : 2u);
    } else {
      EXPECT_TRUE(fresh.files.OpenHandles().empty());
    }
  }
}

TEST_F(OpenFileTest, AnIndexKeepsTheNameOfItsFile) {
  const std::string first = "first text\n" + std::string(600, 'a');
  const std::string second = "second text\n" + std::string(600, 'b');
  const std::string cards = CardFileBytes("NOTES.fic", 64, {"The cat"}, kMargin);
  // NOTES.TXT's index, and the same as an index built before the name was
  // kept.
  const std::string ofNotes = TextIndexBytes("NOTES.TXT", '1', 10);
  std::string nameless = ofNotes;
  nameless.replace(256, 256, std::string(256, '\0'));
  const std::string ofCards = IndexHeaderBytes("NOTES.CRD", 64, kMargin) + std::string(512, '\0');
  struct Case {
    const char* what;
    std::string name;  // as typed
    // The files, put in this order: a later one was changed later.
    std::vector<std::pair<std::string, std::string>> files;
    std::string keys;  // after the name
    bool another;      // "... is the index of another file!  "
    bool indexed;      // the slot opened with the index
    int result;
    // Then done to the files: what their names reach.
    void (*arrange)(testing::MemoryFileServices&) = nullptr;
  };
  const std::vector<Case> cases = {
      // Another text of the stem owns it: read without it, kind asked.
      {"a text of its stem beside it",
       "NOTES.DOC",
       {{"NOTES.TXT", first}, {"NOTES.DOC", second}, {"NOTES.map", ofNotes}},
       "\r1\r",
       true,
       false,
       1},
      {"with a drive",
       "b:NOTES.DOC",
       {{"b:NOTES.TXT", first}, {"b:NOTES.DOC", second}, {"b:NOTES.map", ofNotes}},
       "\r1\r",
       true,
       false,
       1},
      // A card file offers to index itself.
      {"a card file of its stem beside it",
       "NOTES",
       {{"NOTES.CRD", cards}, {"NOTES.fic", cards}, {"NOTES.map", ofCards}},
       "\rn\r\x1b",
       true,
       false,
       27},
      // Its own: typed in another case, renamed alone or as a pair, the
      // stored file on another drive, or an index that names no file.
      {"typed in another case",
       "notes.txt",
       {{"NOTES.TXT", first}, {"NOTES.map", ofNotes}},
       "",
       false,
       true,
       1},
      {"renamed alone",
       "NOTES.DOC",
       {{"NOTES.DOC", second}, {"NOTES.map", ofNotes}},
       "",
       false,
       true,
       1},
      {"renamed with its index",
       "MEMO.TXT",
       {{"NOTES.TXT", first}, {"MEMO.TXT", second}, {"MEMO.map", ofNotes}},
       "",
       false,
       true,
       1},
      {"the stored file on another drive",
       "b:NOTES.DOC",
       {{"NOTES.TXT", first}, {"b:NOTES.DOC", second}, {"b:NOTES.map", ofNotes}},
       "",
       false,
       true,
       1},
      {"built before names were kept",
       "NOTES.DOC",
       {{"NOTES.TXT", first}, {"NOTES.DOC", second}, {"NOTES.map", nameless}},
       "",
       false,
       true,
       1},
      // The host's file numbers tell one file from two: a copy alike in
      // bytes and time is another file, a link to the file is the file.
      {"a copy alike in bytes and time",
       "NOTES.DOC",
       {{"NOTES.TXT", first}, {"NOTES.DOC", first}, {"NOTES.map", ofNotes}},
       "\r1\r",
       true,
       false,
       1,
       [](testing::MemoryFileServices& m) { m.CopyModifiedTime("NOTES.DOC", "NOTES.TXT"); }},
      {"the stored name a link to it",
       "NOTES.DOC",
       {{"NOTES.DOC", second}, {"NOTES.map", ofNotes}},
       "",
       false,
       true,
       1,
       [](testing::MemoryFileServices& m) { ASSERT_TRUE(m.LinkFile("NOTES.TXT", "NOTES.DOC")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession fresh;
    InitialiseState(fresh.session);
    FillControlTranslation(fresh.session);
    for (const auto& [name, bytes] : c.files) fresh.files.PutFile(name, bytes);
    if (c.arrange != nullptr) c.arrange(fresh.files);
    fresh.keys.Add(c.name + "\r" + c.keys);
    fresh.keys.RecordScreens(true);
    EXPECT_EQ(OpenSlotFile(fresh.session, 0), c.result);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    const auto& screens = fresh.keys.screens();
    const std::string indexName = c.files.back().first;
    const std::string message = indexName + " is the index of another file!  ";
    const size_t after = c.name.size() + 1;
    ASSERT_GE(screens.size(), after);
    EXPECT_EQ(screens.size() > after && DumpRow(screens[after], 2).rfind(message, 0) == 0,
              c.another);
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(fresh.files.FileContents(name), bytes);
    const FileSlot& f = fresh.session.storage.slots[0];
    if (c.result == 1) {
      EXPECT_EQ(f.indexHandle != kNoHandle, c.indexed);
      EXPECT_EQ(f.notIndexed == IndexUse::kNotUsed, !c.indexed);
    }
  }
}

TEST_F(OpenFileTest, ANewCardFileLeavesAnotherFilesIndexAlone) {
  const std::string text = "some text\n" + std::string(600, 'a');
  const std::string ofNotes = TextIndexBytes("NOTES.TXT", '1', 10);
  t.files.PutFile("NOTES.TXT", text);
  t.files.PutFile("NOTES.map", ofNotes);
  EXPECT_EQ(Open("NOTES\ry64\r\r\r"), 0);
  EXPECT_TRUE(std::any_of(t.keys.screens().begin(), t.keys.screens().end(), [](const auto& sc) {
    return DumpRow(sc, 2).rfind("NOTES.map is the index of another file!  ", 0) == 0;
  }));
  EXPECT_EQ(t.files.FileContents("NOTES.map"), ofNotes);
  EXPECT_FALSE(t.files.Exists("NOTES.fic"));
  EXPECT_TRUE(t.files.OpenHandles().empty());
}

TEST_F(OpenFileTest, AnOutOfDateIndexIsOfferedToBeBuiltAgain) {
  // 600 bytes, three records: one map sector is enough.
  std::string text(600, 'a');
  std::string changed = text;
  changed.replace(300, 8, " zebras ");
  // 17 blocks, the last partial: two sectors needed.
  const std::string longer(16 * 256 + 1, 'b');
  std::vector<std::string> fifteen(15, "The cat");
  std::vector<std::string> seventeen(17, "The cat");
  const std::string oneSector = IndexHeaderBytes("CARDS.fic", 64, kMargin) + std::string(512, 0);
  struct Case {
    const char* what;
    std::string name;  // as typed
    // The files, put in this order: a later one was changed later.
    std::vector<std::pair<std::string, std::string>> files;
    std::string keys;  // after the name
    int result;
    bool asked;           // "Index file is out of date!  " and the question
    size_t indexSize;     // afterwards
    bool indexUnchanged;  // afterwards
  };
  const std::vector<Case> cases = {
      // The text changed after it was indexed. No opens it unindexed with
      // the index's kind and end of block, Yes indexes it again with them.
      {"text changed, not indexed",
       "NOTES.TXT",
       {{"NOTES.TXT", text},
        {"NOTES.map", TextIndexBytes("NOTES.TXT", '2', '~')},
        {"NOTES.TXT", changed}},
       "\rn",
       1,
       true,
       1024,
       true},
      {"text changed, indexed again",
       "NOTES.TXT",
       {{"NOTES.TXT", text},
        {"NOTES.map", TextIndexBytes("NOTES.TXT", '2', '~')},
        {"NOTES.TXT", changed}},
       "\ry",
       1,
       true,
       1024,
       false},
      // Written after the text, but with too few sectors for it.
      {"text longer than its map",
       "NOTES.TXT",
       {{"NOTES.TXT", longer}, {"NOTES.map", TextIndexBytes("NOTES.TXT", '2', '~')}},
       "\ry",
       1,
       true,
       1536,
       false},
      {"text current",
       "NOTES.TXT",
       {{"NOTES.TXT", longer}, {"NOTES.map", TextIndexBytes("NOTES.TXT", '2', '~', 2)}},
       "",
       1,
       false,
       1536,
       true},
      // A card file's map is judged by its sectors only: No refuses it.
      {"card map short, refused",
       "CARDS",
       {{"CARDS.map", oneSector},
        {"CARDS.fic", CardFileBytes("CARDS.fic", 64, seventeen, kMargin)}},
       "\rn\r\x1b",
       27,
       true,
       1024,
       true},
      {"card map short, indexed again",
       "CARDS",
       {{"CARDS.map", oneSector},
        {"CARDS.fic", CardFileBytes("CARDS.fic", 64, seventeen, kMargin)}},
       "\ry",
       1,
       true,
       1536,
       false},
      // Records written after their map: it holds their sector all the same.
      {"card map current",
       "CARDS",
       {{"CARDS.map", oneSector}, {"CARDS.fic", CardFileBytes("CARDS.fic", 64, fifteen, kMargin)}},
       "",
       1,
       false,
       1024,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession fresh;
    InitialiseState(fresh.session);
    for (const auto& [name, bytes] : c.files) fresh.files.PutFile(name, bytes);
    const bool textFile = c.name == "NOTES.TXT";
    const std::string indexName = textFile ? "NOTES.map" : "CARDS.map";
    const std::string index = fresh.files.FileContents(indexName);
    fresh.keys.Add(c.name + "\r" + c.keys);
    fresh.keys.RecordScreens(true);
    EXPECT_EQ(OpenSlotFile(fresh.session, 0), c.result);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    const auto& screens = fresh.keys.screens();
    const size_t first = c.name.size() + 1;
    if (c.asked) {
      ASSERT_GT(screens.size(), first + 1);
      EXPECT_EQ(DumpRow(screens[first], 2),
                testing::Padded("Index file is out of date!  Press <enter> to continue "));
      EXPECT_EQ(DumpRow(screens[first + 1], 2).substr(0, 19), "Index file? (Y/N)  ");
    } else {
      EXPECT_EQ(screens.size(), first);
    }
    const std::string after = fresh.files.FileContents(indexName);
    EXPECT_EQ(after.size(), c.indexSize);
    EXPECT_EQ(after == index, c.indexUnchanged);
    const FileSlot& f = fresh.session.storage.slots[0];
    if (c.result != 1) {
      EXPECT_TRUE(fresh.files.OpenHandles().empty());
      continue;
    }
    const bool unindexed = c.keys == "\rn";
    EXPECT_EQ(f.notIndexed == IndexUse::kNotUsed, unindexed);
    EXPECT_EQ(f.indexHandle == kNoHandle, unindexed);
    if (textFile) {
      EXPECT_EQ(f.textKind, 2);
      EXPECT_EQ(f.blockEnd, '~');
      EXPECT_EQ(after[25], '2');
      EXPECT_EQ(after[26], '~');
    }
    if (c.what == std::string("text changed, indexed again")) {
      // Record 2 holds the new word, and record 1, which reads on into
      // record 2's block, finds no end of block before it.
      const int zeb = (100 * 'z' + 10 * 'e' + 'b') % 251;
      EXPECT_EQ(static_cast<uint8_t>(after[512 + 2 * zeb + 1]), 0x06);
    }
  }
}

TEST_F(OpenFileTest, AReadOnlyFileOpensForReading) {
  const std::string text = "Plain text\r\nof some length\r\n";
  const std::string cards = CardFileBytes("CARDS.fic", 64, {"The cat"}, kMargin);
  const std::string cardIndex = IndexHeaderBytes("CARDS.fic", 64, kMargin) + std::string(512, 0);
  struct Case {
    const char* what;
    std::string name;  // as typed
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> readOnly;
    std::string keys;  // after the name
    bool indexBuilt;
  };
  const std::vector<Case> cases = {
      {"text file, indexed",
       "NOTES.TXT",
       {{"NOTES.TXT", text}, {"NOTES.map", TextIndexBytes("NOTES.TXT", '1', 13)}},
       {"NOTES.TXT"},
       "",
       false},
      {"text file, indexed now", "NOTES.TXT", {{"NOTES.TXT", text}}, {"NOTES.TXT"}, "\ry1\r", true},
      {"text file and its index",
       "NOTES.TXT",
       {{"NOTES.TXT", text}, {"NOTES.map", TextIndexBytes("NOTES.TXT", '1', 13)}},
       {"NOTES.TXT", "NOTES.map"},
       "",
       false},
      {"card file",
       "CARDS",
       {{"CARDS.fic", cards}, {"CARDS.map", cardIndex}},
       {"CARDS.fic"},
       "",
       false},
      {"card file and its index",
       "CARDS",
       {{"CARDS.fic", cards}, {"CARDS.map", cardIndex}},
       {"CARDS.fic", "CARDS.map"},
       "",
       false},
      {"the index of a card file",
       "CARDS",
       {{"CARDS.fic", cards}, {"CARDS.map", cardIndex}},
       {"CARDS.map"},
       "",
       false},
      // Indexing writes only the index file, which may be written.
      {"card file, indexed now", "CARDS", {{"CARDS.fic", cards}}, {"CARDS.fic"}, "\ry", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession fresh;
    Session& x = fresh.session;
    InitialiseState(x);
    for (const auto& [name, bytes] : c.files) fresh.files.PutFile(name, bytes);
    for (const std::string& name : c.readOnly) fresh.files.SetReadOnly(name);
    fresh.keys.Add(c.name + "\r" + c.keys);
    ASSERT_EQ(OpenSlotFile(x, 0), 1);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    const FileSlot& f = x.storage.slots[0];
    EXPECT_EQ(f.status, SlotStatus::kOpen);
    EXPECT_TRUE(f.readOnly);
    EXPECT_EQ(fresh.files.OpenHandles().size(), 2u);
    const std::string sourceName = c.files[0].first;
    const std::string indexName = sourceName.substr(0, 5) + ".map";
    EXPECT_TRUE(fresh.files.Exists(indexName));
    if (c.indexBuilt) {
      EXPECT_EQ(fresh.files.FileContents(indexName).size(), 1024u);
    }
    // A record written to it is refused, and so is its map.
    const std::string index = fresh.files.FileContents(indexName);
    std::memcpy(x.storage.recordBuffer, "dog", 4);
    x.storage.slots[0].currentRecord = 1;
    fresh.keys.Add("\r\r");
    EXPECT_EQ(WriteRecord(x, 0), 0);
    EXPECT_EQ(x.storage.storageError, kReadOnly);
    EXPECT_EQ(UpdateRecordMap(x, 0, 1), 0);
    EXPECT_EQ(x.storage.storageError, kReadOnly);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    EXPECT_EQ(fresh.files.FileContents(sourceName), c.files[0].second);
    EXPECT_EQ(fresh.files.FileContents(indexName), index);
  }
  // A file opened after a read-only one in the same slot may be written.
  t.files.PutFile("NOTES.TXT", text);
  t.files.PutFile("NOTES.map", TextIndexBytes("NOTES.TXT", '1', 13));
  t.files.SetReadOnly("NOTES.TXT");
  ASSERT_EQ(Open("NOTES.TXT\r"), 1);
  ASSERT_TRUE(Slot().readOnly);
  CardFile("CARDS.fic", "CARDS.map");
  ASSERT_EQ(Open("CARDS\r"), 1);
  EXPECT_FALSE(Slot().readOnly);
}

TEST(OpenWithoutAskingTest, TakesWhatIsThereAndRefusesWhatOpenWouldAsk) {
  const std::string lines = "one\ntwo\n";
  const std::string cardIndex = IndexHeaderBytes("CARDS.fic", 64, kMargin) + std::string(512, 0);
  struct Case {
    const char* what;
    std::string name;
    // The files, put in this order: a later one was changed later.
    std::vector<std::pair<std::string, std::string>> files;
    int result;
    std::string message;  // row 2 at the one Enter wait, or none
    char notIndexed;
    int textKind;
    int blockEnd;
  };
  const Case cases[] = {
      {"card file with its index",
       "CARDS.fic",
       {{"CARDS.fic", CardFileBytes("CARDS.fic", 64, {"The cat\r"}, kMargin)},
        {"CARDS.map", cardIndex}},
       1,
       "",
       0,
       0,
       0},
      {"card file without its index",
       "CARDS.fic",
       {{"CARDS.fic", CardFileBytes("CARDS.fic", 64, {"The cat\r"}, kMargin)}},
       0,
       "Unable to open index file!",
       0,
       0,
       0},
      {"missing file", "GONE.fic", {}, 0, "", 0, 0, 0},
      {"an index file",
       "CARDS.map",
       {{"CARDS.map", cardIndex}},
       0,
       "The .map extension is for index files!",
       0,
       0,
       0},
      // A text file without an index is read through, with its own line end.
      {"unix text", "NOTES.TXT", {{"NOTES.TXT", lines}}, 1, "", 'N', 1, 10},
      {"dos text", "NOTES.TXT", {{"NOTES.TXT", "one\r\ntwo\r\n"}}, 1, "", 'N', 1, 13},
      {"indexed text",
       "NOTES.TXT",
       {{"NOTES.TXT", lines}, {"NOTES.map", TextIndexBytes("NOTES.TXT", '2', '~')}},
       1,
       "",
       0,
       2,
       '~'},
      // One changed since its index keeps the kind and end the index tells.
      {"text changed since",
       "NOTES.TXT",
       {{"NOTES.map", TextIndexBytes("NOTES.TXT", '3', '~')}, {"NOTES.TXT", lines}},
       1,
       "Index file is out of date!",
       'N',
       3,
       '~'},
      {"text beside a card file's index",
       "NOTES.TXT",
       {{"NOTES.TXT", lines}, {"NOTES.map", cardIndex}},
       1,
       "NOTES.map is the index of another file!",
       'N',
       1,
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession t;
    InitialiseState(t.session);
    for (const auto& [name, bytes] : c.files) t.files.PutFile(name, bytes);
    const std::vector<std::string> before = t.files.FileNames();
    FileSlot& f = t.session.storage.slots[0];
    std::snprintf(f.fileName, sizeof f.fileName, "%s", c.name.c_str());
    t.keys.RecordScreens(true);
    if (!c.message.empty()) t.keys.Add("\r");
    EXPECT_EQ(OpenWithoutAsking(t.session, 0), c.result);
    EXPECT_EQ(t.keys.remaining(), 0u);
    const auto& screens = t.keys.screens();
    ASSERT_EQ(screens.size(), c.message.empty() ? 0u : 1u);
    if (!c.message.empty()) {
      EXPECT_EQ(DumpRow(screens[0], 2).rfind(c.message, 0), 0u);
    }
    EXPECT_EQ(t.files.FileNames(), before);
    if (c.result == 1) {
      EXPECT_EQ(f.status, SlotStatus::kOpen);
      EXPECT_EQ(f.notIndexed, static_cast<IndexUse>(c.notIndexed));
      if (f.fileType == FileType::kTextFile) {
        EXPECT_EQ(f.recordLength, 256);
        EXPECT_EQ(f.textKind, c.textKind);
        EXPECT_EQ(f.blockEnd, c.blockEnd);
      }
    } else {
      EXPECT_NE(f.status, SlotStatus::kOpen);
      EXPECT_TRUE(t.files.OpenHandles().empty());
    }
  }
}

TEST_F(OpenFileTest, AnIndexOfTheOtherEncodingIsBuiltAgain) {
  // The source header's mark rules; an index that disagrees with it was
  // not built for these records' spelling.
  for (const bool sourceUtf8 : {true, false}) {
    SCOPED_TRACE(sourceUtf8 ? "UTF-8 source" : "code page 437 source");
    Restart();
    std::string source = CardFileBytes("CARDS.fic", 64, {"Zo\xC3\xAB\r"}, kMargin);
    std::string index = IndexHeaderBytes("CARDS.fic", 64, kMargin) + std::string(512, '\0');
    (sourceUtf8 ? source : index)[kEncodingAt] = 'U';
    t.files.PutFile("CARDS.fic", source);
    t.files.PutFile("CARDS.map", index);
    EXPECT_EQ(Open("CARDS.fic\r\ry"), 1);
    EXPECT_TRUE(std::any_of(t.keys.screens().begin(), t.keys.screens().end(),
                            [](const std::string& screen) {
                              return DumpRow(screen, 2).rfind("Index file is out of date!", 0) == 0;
                            }));
    const TextEncoding expected = sourceUtf8 ? TextEncoding::kUtf8 : TextEncoding::kCodePage437;
    EXPECT_EQ(Slot().encoding, expected);
    EXPECT_EQ(t.files.FileContents("CARDS.map")[kEncodingAt], sourceUtf8 ? 'U' : '\0');
    EXPECT_EQ(t.files.FileContents("CARDS.fic"), source);
    CloseSlotFiles(s, 0);
  }

  // A text file indexed as UTF-8 is read so again without a question, its
  // index deciding over the bytes it starts with; indexing writes the mark.
  Restart();
  t.files.PutFile("NOTES.TXT", "M\xC3\xBCller\r\n");
  EXPECT_EQ(Open("NOTES.TXT\r\ry1\r"), 1);
  EXPECT_EQ(Slot().encoding, TextEncoding::kUtf8);
  EXPECT_EQ(t.files.FileContents("NOTES.map")[kEncodingAt], 'U');
  std::string marked = TextIndexBytes("NOTES.TXT", '1', '\r');
  marked[kEncodingAt] = 'U';
  t.files.PutFile("NOTES.TXT", "Muller\r\n");
  t.files.PutFile("NOTES.map", marked);
  Restart();
  EXPECT_EQ(Open("NOTES.TXT\r"), 1);
  EXPECT_EQ(Slot().encoding, TextEncoding::kUtf8);
  // Out of date, it is indexed again as the text now reads.
  t.files.PutFile("NOTES.TXT", "Muller and more\r\n");
  Restart();
  EXPECT_EQ(Open("NOTES.TXT\r\ry"), 1);
  EXPECT_EQ(Slot().encoding, TextEncoding::kCodePage437);
  EXPECT_EQ(t.files.FileContents("NOTES.map")[kEncodingAt], '\0');
}

}  // namespace
}  // namespace fich
