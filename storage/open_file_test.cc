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
      // No end or dot within the first 11 characters, or too long with
      // the drive: asked again.
      {0, "ABCDEFGHIJK\rNOTES\r", "NOTES.fic", "NOTES.map"},
      {'b', "ABCDEFGHI\rNOTES\r", "b:NOTES.fic", "b:NOTES.map"},
      {'b', "NOTES.TEXTFILE\rNOTES\r", "b:NOTES.fic", "b:NOTES.map"},
      {'b', "NOTES.TEXTFIL\rNOTES.TEXTFI\r", "b:NOTES.TEXTFI", "b:NOTES.map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TestSession fresh;
    InitialiseState(fresh.session);
    fresh.session.storage.drivePrefix = c.drive;
    fresh.files.PutFile(c.fileName, CardFileBytes(c.fileName, 64, {""}, kMargin));
    fresh.files.PutFile(c.indexName, IndexHeaderBytes(c.fileName, 64, kMargin));
    fresh.keys.Add(c.keys);
    ASSERT_EQ(OpenSlotFile(fresh.session, 0), 1);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    const FileSlot& f = fresh.session.storage.slots[0];
    EXPECT_STREQ(f.fileName, c.fileName.c_str());
    EXPECT_EQ(f.status, 'O');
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
  EXPECT_EQ(Slot().fileType, 'T');
  EXPECT_EQ(Slot().recordLength, 64);
  EXPECT_EQ(Slot().recordBase, 256);
  EXPECT_EQ(Slot().rightMargin, 60);
  EXPECT_EQ(Slot().mapSectorCount, 1);
  EXPECT_EQ(t.files.OpenHandles(), SlotHandles());
}

TEST_F(OpenFileTest, EscOrNoNameClosesTheSlot) {
  for (const std::string& keys : {"\x1b"s, "\r"s, "AB\x1b"s}) {
    SCOPED_TRACE(keys);
    CardFile("CARDS.fic", "CARDS.map");
    ASSERT_EQ(Open("CARDS\r"), 1);
    ASSERT_EQ(Slot().status, 'O');
    EXPECT_EQ(Open(keys), 27);
    EXPECT_EQ(Slot().status, 'C');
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
  EXPECT_EQ(Slot().status, 'O');
  EXPECT_EQ(Slot().fileType, 'T');
  EXPECT_EQ(Slot().recordBase, 256);
  EXPECT_EQ(Slot().recordLength, 256);
  EXPECT_EQ(Slot().mapSectorCount, 0);
  EXPECT_EQ(RecordCount(s, 0), 0);
  EXPECT_EQ(t.files.OpenHandles(), SlotHandles());
}

TEST_F(OpenFileTest, AnEmptySourceIsReportedThenOfferedToBeBuilt) {
  t.files.PutFile("CARDS.fic", "");
  ASSERT_EQ(Open("CARDS\r\ry128\r\r"), 1);
  EXPECT_TRUE(ShownAt(6, "Fich file is empty!  Press <enter> to continue "));
  EXPECT_TRUE(ShownAt(7, "Unable to open file.  Do you want to build the file? (y/n) "));
  EXPECT_EQ(t.files.FileContents("CARDS.fic").size(), 256u);
  EXPECT_EQ(Slot().recordLength, 128);
  EXPECT_EQ(t.files.OpenHandles(), SlotHandles());
}

TEST_F(OpenFileTest, DecliningToBuildCreatesNothing) {
  EXPECT_EQ(Open("CARDS\rn"), 27);
  EXPECT_EQ(Slot().status, 'C');
  EXPECT_EQ(Slot().fileName[0], 0);
  EXPECT_TRUE(t.files.FileNames().empty());
  EXPECT_TRUE(t.files.OpenHandles().empty());
}

TEST_F(OpenFileTest, AFailedBuildEndsWithZero) {
  t.files.FailAfter(FileOp::kCreate, 0, FileError::kNoSpace);
  EXPECT_EQ(Open("CARDS\ry256\r\r\r"), 0);
  EXPECT_EQ(Slot().status, 0);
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
    fresh.files.FailAfter(FileOp::kOpen, 0, c.error);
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
    EXPECT_EQ(f.status, 'O');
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
  EXPECT_EQ(Slot().status, 'C');
  EXPECT_FALSE(t.files.Exists("CARDS.map"));
  EXPECT_TRUE(t.files.OpenHandles().empty());
}

TEST_F(OpenFileTest, HeaderReadFailures) {
  struct Case {
    const char* what;
    int passes;  // reads that succeed first: the source header is first
    int failedReads;
    std::string keys;
    int result;
    std::string message;
  };
  const std::vector<Case> cases = {
      // The index header again with the source header: it reads this time.
      {"index once", 1, 1, "CARDS\r\r", 1, "Error reading index header.  "},
      // Twice: the name is asked again.
      {"index twice", 1, 2, "CARDS\r\r\r\x1b", 27, "Error reading index header.  "},
      // The source header read with both at the end: the name again.
      {"source at the end", 3, 1, "CARDS\r\r\x1b", 27, "Error reading source header.  "},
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
    EXPECT_EQ(f.status, c.result == 1 ? 'O' : 'C');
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
  EXPECT_EQ(Slot().status, 'O');
  EXPECT_EQ(Slot().notIndexed, 'N');
  EXPECT_EQ(Slot().fileType, 'F');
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
  EXPECT_EQ(Slot().fileType, 'F');
  EXPECT_EQ(Slot().textKind, 3);
  EXPECT_EQ(Slot().blockEnd, 126);
  EXPECT_EQ(Slot().recordLength, 256);
  EXPECT_EQ(Slot().recordBase, 0);
  EXPECT_NE(Slot().notIndexed, 'N');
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
    EXPECT_EQ(fresh.session.storage.slots[0].status, 'C');
  }
}

TEST_F(OpenFileTest, RecordsLieWhereTheNewFilesKindPutsThem) {
  // A text file first: its records start at offset 0.
  t.files.PutFile("NOTES.TXT", "Plain text\r\n");
  ASSERT_EQ(Open("NOTES.TXT\r\rn1\r"), 1);
  ASSERT_EQ(Slot().recordBase, 0);
  // Then a card file whose first header read fails once: the headers read
  // again later make it a card file, with its records after the header.
  CardFile("CARDS.fic", "CARDS.map");
  t.files.FailAfter(FileOp::kRead, 0, FileError::kIo);
  ASSERT_EQ(Open("CARDS\r\r"), 1);
  EXPECT_TRUE(
      ShownAt(static_cast<int>(t.keys.screens().size()) - 1, "Error reading source header.  "));
  EXPECT_EQ(Slot().fileType, 'T');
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
  EXPECT_EQ(Slot().status, 'C');
  EXPECT_TRUE(t.files.OpenHandles().empty());
  // The same name again gets fresh handles, the old ones closed.
  ASSERT_EQ(Open("CARDS\r"), 1);
  ASSERT_EQ(Open("CARDS\r"), 1);
  EXPECT_EQ(t.files.OpenHandles(), SlotHandles());
}

}  // namespace
}  // namespace fich
