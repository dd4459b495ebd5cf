#include "shell/files_utilities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "shell/main_loop.h"
#include "shell/start_up.h"
#include "storage/open_file.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::MemoryFileServices;
using testing::Padded;
using testing::TestSession;

// An extended key: 0 and its scan code.
std::string Ext(int scan) {
  std::string key(2, '\0');
  key[1] = static_cast<char>(scan);
  return key;
}

const std::string kEsc = "\x1b";
const std::string kDown = Ext(80);
const std::string kUp = Ext(72);
const std::string kRight = Ext(77);

// "F00.DAT", "F01.DAT", ...: names whose order is their number.
std::string NumberedName(int i) {
  return std::string("F") + static_cast<char>('0' + i / 10) + static_cast<char>('0' + i % 10) +
         ".DAT";
}

// A screen row of names as Dir shows them, from column 1, 19 columns apart.
std::string ListRow(const std::vector<std::string>& names) {
  std::string row = " ";
  for (const std::string& name : names) row += name + std::string(19 - name.size(), ' ');
  return Padded(row);
}

// The row of numbered names first .. first + count - 1.
std::string NumberedRow(int first, int count) {
  std::vector<std::string> names;
  for (int i = first; i < first + count; ++i) names.push_back(NumberedName(i));
  return ListRow(names);
}

class FilesUtilitiesTest : public ::testing::Test {
 protected:
  FilesUtilitiesTest() {
    InitialiseState(s);
    ResetWindows(s);
    t.keys.RecordScreens(true);
  }

  void PutNumberedFiles(int count) {
    for (int i = 0; i < count; ++i) t.files.PutFile(NumberedName(i), "x");
  }

  // Row `row` of the screen at key read `i`.
  std::string ScreenRow(size_t i, int row) const { return t.ScreenRow(i, row); }
  // Columns 1-78 of a framed row of the screen at key read `i`, when they
  // hold ASCII only.
  std::string WindowRowAt(size_t i, int row) const {
    const std::string frame = "│";
    return t.ScreenRow(i, row).substr(frame.size(), 78);
  }

  // Whether the text area of window 0 (rows 4-20, columns 1-78) is blank.
  bool WindowBlank() const {
    for (int row = 4; row <= 20; ++row) {
      if (t.Row(row, 1, 78) != std::string(78, ' ')) return false;
    }
    return true;
  }

  TestSession t;
  Session& s = t.session;
};

TEST_F(FilesUtilitiesTest, DirListsFourNamesARowSortedWithoutRegardToCase) {
  for (const char* name : {"e.fic", "b.fic", "C.TXT", "A.fic", "d.fic", "notes"}) {
    t.files.PutFile(name, "x");
  }
  SetCursor(s, 5, 10);
  PrintText(s, "an old record");
  t.RunReadingEveryKey("\r", [](Session& s) { ListDirectory(s); });

  EXPECT_EQ(ScreenRow(0, 1), Padded("Directory Search Pattern:  *.*"));
  EXPECT_EQ(t.Row(4, 1, 78), ListRow({"A.fic", "b.fic", "C.TXT", "d.fic"}).substr(1, 78));
  EXPECT_EQ(t.Row(5, 1, 78), ListRow({"e.fic", "notes"}).substr(1, 78));
  EXPECT_EQ(t.Row(6, 1, 78), std::string(78, ' '));
  // Window 0's single frame around rows 4-20.
  EXPECT_EQ(s.screen.cell(3, 0).ch, 0xDA);
  EXPECT_EQ(s.screen.cell(21, 79).ch, 0xD9);
  EXPECT_EQ(s.shell.dirShown, YesNo::kYes);
}

TEST_F(FilesUtilitiesTest, DirWaitsAtTheMorePromptAfter64Names) {
  PutNumberedFiles(70);
  t.RunReadingEveryKey("\r" + kDown + kDown, [](Session& s) { ListDirectory(s); });

  // Key read 1 is the first more prompt, under the first 64 names.
  EXPECT_EQ(WindowRowAt(1, 4), NumberedRow(0, 4).substr(1, 78));
  EXPECT_EQ(WindowRowAt(1, 19), NumberedRow(60, 4).substr(1, 78));
  const std::string& first = t.keys.screens()[1];
  // 38 columns: the arrow is one.
  EXPECT_EQ(testing::DumpRow(first, 22),
            "Press ↓ for more text,   <ESC> to quit" + std::string(80 - 38, ' '));
  EXPECT_EQ(testing::DumpAttr(first, 22, 79), s.highlightAttr);
  // Each Down brings one more row onto row 19, the rest moved up.
  EXPECT_EQ(WindowRowAt(3, 19), NumberedRow(64, 4).substr(1, 78));
  EXPECT_EQ(t.Row(4, 1, 78), NumberedRow(8, 4).substr(1, 78));
  EXPECT_EQ(t.Row(17, 1, 78), NumberedRow(60, 4).substr(1, 78));
  EXPECT_EQ(t.Row(18, 1, 78), NumberedRow(64, 4).substr(1, 78));
  EXPECT_EQ(t.Row(19, 1, 78), NumberedRow(68, 2).substr(1, 78));
  EXPECT_EQ(t.Row(20, 1, 78), std::string(78, ' '));
  EXPECT_EQ(t.Row(22), std::string(80, ' '));
}

TEST_F(FilesUtilitiesTest, DirFirstPageHoldsSixteenRows) {
  PutNumberedFiles(70);
  t.RunReadingEveryKey("\r" + kEsc, [](Session& s) { ListDirectory(s); });
  for (int row = 4; row <= 19; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(t.Row(row, 1, 78), NumberedRow(4 * (row - 4), 4).substr(1, 78));
  }
  EXPECT_EQ(t.Row(20, 1, 78), std::string(78, ' '));
}

TEST_F(FilesUtilitiesTest, DirAsksForMoreOnlyWhenAFurtherNameExists) {
  struct Case {
    int names;
    std::string keys;  // read to the last: one prompt too many runs out of keys
    std::string lastRow;
  };
  const Case cases[] = {
      {63, "\r", NumberedRow(60, 3)},
      {64, "\r", NumberedRow(60, 4)},
      {65, "\r" + kDown, NumberedRow(64, 1)},
      {68, "\r" + kDown, NumberedRow(64, 4)},
      {69, "\r" + kDown + kDown, NumberedRow(68, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    TestSession t;
    InitialiseState(t.session);
    ResetWindows(t.session);
    for (int i = 0; i < c.names; ++i) t.files.PutFile(NumberedName(i), "x");
    t.RunReadingEveryKey(c.keys, [](Session& s) { ListDirectory(s); });
    EXPECT_EQ(t.Row(19, 1, 78), c.lastRow.substr(1, 78));
  }
}

TEST_F(FilesUtilitiesTest, DirStopsAtEscAndIgnoresUpAtTheMorePrompt) {
  PutNumberedFiles(70);
  // Up neither scrolls nor ends the wait; Esc ends the listing.
  t.RunReadingEveryKey("\r" + kUp + "h" + kEsc, [](Session& s) { ListDirectory(s); });
  EXPECT_EQ(t.Row(4, 1, 78), NumberedRow(0, 4).substr(1, 78));
  EXPECT_EQ(t.Row(19, 1, 78), NumberedRow(60, 4).substr(1, 78));
  EXPECT_EQ(t.Row(22), std::string(80, ' '));
}

TEST_F(FilesUtilitiesTest, DirCutsALongNameAt18Characters) {
  t.files.PutFile("ABCDEFGHIJKLMNOPQRSTUVWXYZ.TXT", "x");
  t.files.PutFile("B.TXT", "x");
  t.files.PutFile("b:ABCDEFGHIJKLMNOPQRSTUVWXYZ.TXT", "x");
  t.RunReadingEveryKey("\r", [](Session& s) { ListDirectory(s); });
  EXPECT_EQ(t.Row(4, 1, 38), "ABCDEFGHIJKLMNOPQR B.TXT" + std::string(14, ' '));

  // With the drive in front, the drive and the name together.
  t.RunReadingEveryKey("b:*.*\r", [](Session& s) { ListDirectory(s); });
  EXPECT_EQ(t.Row(4, 1, 38), "b:ABCDEFGHIJKLMNOP" + std::string(20, ' '));
}

TEST_F(FilesUtilitiesTest, DirWritesTheBytesOfANameInPlace) {
  // A host name may hold control bytes: they move no cursor.
  t.files.PutFile("A\nB\bC\rD.TXT", "x");
  t.files.PutFile("E.TXT", "x");
  t.RunReadingEveryKey("\r", [](Session& s) { ListDirectory(s); });
  EXPECT_EQ(t.Row(4, 1, 24), std::string("A\nB\bC\rD.TXT") + std::string(8, ' ') + "E.TXT");
  EXPECT_EQ(t.Row(5, 1, 78), std::string(78, ' '));
}

TEST_F(FilesUtilitiesTest, DirShowsUtf8NamesInTheirCellsCutAtACharacter) {
  const std::string kGerman = "M\xc3\xbcller.fic";
  const std::string kGreek =
      "\xce\xb5\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac-"
      "\xce\xbf\xce\xbd\xce\xbf\xce\xbc\xce\xb1\xcf\x84\xce\xb1.fic";  // 20 characters
  std::string wide;  // ten wide characters: 20 cells
  for (int i = 0; i < 5; ++i) wide += "\xe6\x9d\xb1\xe4\xba\xac";
  const std::string kAddresses =
      "\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd\xe3\x81\xae\xe4\xbd\x8f\xe6\x89\x80\xe9\x8c\xb2.txt";
  for (const std::string& name : {kGerman, kGreek, wide + ".x", kAddresses}) {
    t.files.PutFile(name, "x");
  }
  // The row from column 1 as UTF-8, one text a cell.
  const auto row = [&](int r) {
    std::string text;
    for (int col = 1; col <= 78; ++col) text += CellText(s.screen.cell(r, col));
    return text;
  };
  t.RunReadingEveryKey("\r", [](Session& s) { ListDirectory(s); });
  // Each name starts 19 cells after the one before: a wide character takes
  // two, and a name is cut to 18 cells at a whole character.
  const std::string greekCut = kGreek.substr(0, kGreek.size() - 2);  // 18 characters
  const std::string wideCut = wide.substr(0, 9 * 3);                 // nine: 18 cells
  EXPECT_EQ(row(4), kGerman + std::string(9, ' ') + greekCut + " " + wideCut + " " + kAddresses +
                        std::string(3, ' '));
  EXPECT_EQ(s.screen.cell(4, 58).form, CellForm::kWideLeft);

  // A pattern typed in UTF-8, `?` standing for one character.
  for (const std::string keys : {"M\xc3\xbc*.*\r", "m?ller.fic\r"}) {
    SCOPED_TRACE(keys);
    t.RunReadingEveryKey(keys, [](Session& s) { ListDirectory(s); });
    EXPECT_EQ(row(4), kGerman + std::string(78 - 10, ' '));
  }
}

TEST_F(FilesUtilitiesTest, DirShowsThePatternsDriveAsTyped) {
  for (const char* name : {"b:CARDS.FIC", "b:notes.fic", "b:other.txt", "PLAIN.FIC"}) {
    t.files.PutFile(name, "x");
  }
  s.storage.drivePrefix = 'c';  // Dir does not use it
  struct Case {
    std::string keys;
    std::string row;
  };
  const Case cases[] = {
      {"b:*.fic\r", ListRow({"b:CARDS.FIC", "b:notes.fic"})},
      {"B:*.FIC\r", ListRow({"B:CARDS.FIC", "B:notes.fic"})},
      {"*.FIC\r", ListRow({"PLAIN.FIC"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    t.RunReadingEveryKey(c.keys, [](Session& s) { ListDirectory(s); });
    EXPECT_EQ(t.Row(4, 1, 78), c.row.substr(1, 78));
    EXPECT_EQ(t.Row(5, 1, 78), std::string(78, ' '));
  }
}

TEST_F(FilesUtilitiesTest, DirWithNoMatchLeavesTheFramedWindowEmpty) {
  t.files.PutFile("CARDS.FIC", "x");
  for (const std::string keys : {"*.zzz\r", "q:*.*\r"}) {
    SCOPED_TRACE(keys);
    SetCursor(s, 5, 10);
    PrintText(s, "an old record");
    t.RunReadingEveryKey(keys, [](Session& s) { ListDirectory(s); });
    EXPECT_TRUE(WindowBlank());
    EXPECT_EQ(s.screen.cell(3, 0).ch, 0xDA);
    EXPECT_EQ(t.Row(22), std::string(80, ' '));
  }
}

TEST_F(FilesUtilitiesTest, DirListsThePatternAsLeftWhenEscEndsTheField) {
  t.files.PutFile("CARDS.FIC", "x");
  t.files.PutFile("NOTES.TXT", "x");
  t.RunReadingEveryKey("*.t??" + kEsc, [](Session& s) { ListDirectory(s); });
  EXPECT_EQ(t.Row(4, 1, 78), ListRow({"NOTES.TXT"}).substr(1, 78));
}

TEST_F(FilesUtilitiesTest, TheListingStaysUntilTheNextOpen) {
  t.files.PutFile("CARDS.FIC", "x");
  // Files, Dir, Enter; Files, Open and Esc at the name: back to the bar.
  t.keys.Add("FD\rO" + kEsc);
  t.RunUntilEnd([](Session& s) { MainLoop(s); });
  // Key read 3 is the Files menu after Dir, the listing still shown.
  EXPECT_EQ(ScreenRow(3, 1), Padded("Open  Info  Dir  Path  Copy  Move"));
  EXPECT_EQ(WindowRowAt(3, 4), ListRow({"CARDS.FIC"}).substr(1, 78));
  EXPECT_EQ(s.shell.dirShown, YesNo::kNo);
  EXPECT_TRUE(WindowBlank());
}

TEST_F(FilesUtilitiesTest, PathTakesTheDriveLettersAToJ) {
  struct Case {
    std::string keys;
    char before, after;
  };
  const Case cases[] = {
      {"a", 0, 'a'},
      {"j", 'c', 'j'},
      {"C", 0, 'c'},
      {"\r", 'd', 0},
      {kEsc, 'd', 'd'},
      {kEsc, 0, 0},
      // Other keys ask again.
      {"k1 c", 0, 'c'},
      {"K" + kEsc, 'e', 'e'},
      // An extended key's scan code is not a letter: Up (72, 'H') is no h.
      {kUp + Ext(71) + "b", 0, 'b'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    s.storage.drivePrefix = c.before;
    t.RunReadingEveryKey(c.keys, [](Session& s) { SetDefaultDrive(s); });
    EXPECT_EQ(s.storage.drivePrefix, c.after);
  }
}

TEST_F(FilesUtilitiesTest, PathShowsTheCurrentDrive) {
  s.storage.drivePrefix = 'c';
  t.RunReadingEveryKey("k" + kEsc, [](Session& s) { SetDefaultDrive(s); });
  s.storage.drivePrefix = 0;
  t.RunReadingEveryKey(kEsc, [](Session& s) { SetDefaultDrive(s); });

  for (size_t i : {0, 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ScreenRow(i, 1),
              Padded("Current default disk drive: c Enter new default disk drive: "));
    EXPECT_EQ(ScreenRow(i, 2), Padded("Press <ESC> to keep current default drive"));
    EXPECT_EQ(testing::DumpAttr(t.keys.screens()[i], 2, 0), s.highlightAttr);
    EXPECT_EQ(testing::DumpAttr(t.keys.screens()[i], 2, 79), s.highlightAttr);
  }
  // No drive: a blank after the colon.
  EXPECT_EQ(ScreenRow(2, 1),
            Padded("Current default disk drive:   Enter new default disk drive: "));
}

TEST_F(FilesUtilitiesTest, TheNextTypedNameGetsThePathsDrive) {
  t.files.PutFile("b:CARDS.fic", "x");
  t.RunReadingEveryKey("b", [](Session& s) { SetDefaultDrive(s); });
  t.RunReadingEveryKey("cards\r", [](Session& s) { PromptFileName(s, 0); });
  EXPECT_STREQ(s.storage.slots[0].fileName, "b:cards.fic");
}

// Opens `name` in `slot` as a file of the given kind, as Open leaves it.
void OpenAs(TestSession& t, int slot, const char* name, char type, int kind, int recordLength,
            const std::string& bytes) {
  t.files.PutFile(name, bytes);
  FileSlot& f = t.session.storage.slots[slot];
  f.status = SlotStatus::kOpen;
  f.fileType = static_cast<FileType>(type);
  f.textKind = static_cast<int16_t>(kind);
  f.recordLength = static_cast<int16_t>(recordLength);
  f.sourceHandle = t.files.Open(name);
  std::strcpy(f.fileName, name);
}

TEST_F(FilesUtilitiesTest, InfoShowsEachSlotOnTheHelpRow) {
  ASSERT_NO_FATAL_FAILURE(
      testing::OpenNewCardFile(s, 0, "CARDS.fic", 512, std::vector<std::string>(10, "a record")));
  OpenAs(t, 1, "NOTES.TXT", 'F', 1, 256, std::string(300, 'n'));
  // Right, Right, Esc: the help row at key reads 0, 2 and 4.
  t.RunReadingEveryKey(kRight + kRight + kEsc, [](Session& s) { ShowFileInfo(s); });

  EXPECT_EQ(ScreenRow(0, 1), Padded("Information about:  Primary  Secondary  Tertiary  file"));
  EXPECT_EQ(ScreenRow(0, 2),
            Padded("FILE TYPE:  Fich text CP437   RECORD LENGTH = 512  RECORDS IN FILE = 10"));
  // Search and browse see a 300-byte text file as two blocks.
  EXPECT_EQ(ScreenRow(2, 2),
            Padded("FILE TYPE:  ASCII   RECORD LENGTH = 256  RECORDS IN FILE = 2"));
  EXPECT_EQ(ScreenRow(4, 2), Padded("FILE NOT OPENED"));
  EXPECT_EQ(testing::DumpAttr(t.keys.screens()[4], 2, 79), s.highlightAttr);
  EXPECT_STREQ(s.menus.informationHelp[2], "          FILE NOT OPENED ");
  EXPECT_EQ(t.Row(1), std::string(80, ' '));
  EXPECT_EQ(t.Row(2), std::string(80, ' '));
}

TEST_F(FilesUtilitiesTest, InfoNamesTheTypeAndCountsTheRecords) {
  constexpr TextEncoding k437 = TextEncoding::kCodePage437;
  constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
  struct Case {
    char type;
    int kind, recordLength;
    int64_t size;
    TextEncoding encoding;
    std::string text;
  };
  // A card file names its encoding; a text file only when it is read as
  // UTF-8.
  const Case cases[] = {
      {'D', 0, 100, 256 + 250, k437, "Fich data CP437   RECORD LENGTH = 100  RECORDS IN FILE = 2"},
      {'T', 0, 100, 256, k437, "Fich text CP437   RECORD LENGTH = 100  RECORDS IN FILE = 0"},
      {'T', 0, 100, 200, kUtf8, "Fich text UTF-8   RECORD LENGTH = 100  RECORDS IN FILE = 0"},
      {'F', 2, 256, 256, k437, "WordStar   RECORD LENGTH = 256  RECORDS IN FILE = 1"},
      {'F', 3, 256, 257, k437, "WordPerfect   RECORD LENGTH = 256  RECORDS IN FILE = 2"},
      {'F', 1, 256, 0, k437, "ASCII   RECORD LENGTH = 256  RECORDS IN FILE = 0"},
      {'F', 1, 256, 10, kUtf8, "ASCII UTF-8   RECORD LENGTH = 256  RECORDS IN FILE = 1"},
      {'F', 4, 256, 512, k437, "Unknown   RECORD LENGTH = 256  RECORDS IN FILE = 2"},
      {'X', 0, 64, 256 + 64, k437, "Unknown CP437   RECORD LENGTH = 64  RECORDS IN FILE = 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OpenAs(t, 0, "FILE.DAT", c.type, c.kind, c.recordLength, std::string(c.size, 'x'));
    s.storage.slots[0].encoding = c.encoding;
    t.RunReadingEveryKey(kEsc, [](Session& s) { ShowFileInfo(s); });
    EXPECT_EQ(std::string(s.menus.informationHelp[0]), "          FILE TYPE:  " + c.text);
  }
}

// File services that report one file as far larger than it is.
class HugeFileServices : public MemoryFileServices {
 public:
  int64_t Seek(FileHandle h, int64_t offset, SeekOrigin origin) override {
    if (origin == SeekOrigin::kEnd && HandleName(h) == "HUGE.TXT") {
      return std::numeric_limits<int64_t>::max();
    }
    return MemoryFileServices::Seek(h, offset, origin);
  }
};

TEST_F(FilesUtilitiesTest, InfoCutsItsTextAt80Columns) {
  HugeFileServices files;
  Session huge{Devices{&t.display, &t.keys, &t.printer, &files, &t.host}};
  InitialiseState(huge);
  files.PutFile("HUGE.TXT", "x");
  FileSlot& f = huge.storage.slots[0];
  f.status = SlotStatus::kOpen;
  f.fileType = FileType::kTextFile;
  f.textKind = 3;
  f.recordLength = 256;
  f.sourceHandle = files.Open("HUGE.TXT");
  std::strcpy(f.fileName, "HUGE.TXT");
  t.keys.Add(kEsc);
  t.RunUntilEnd([&](Session&) { ShowFileInfo(huge); });

  // The whole count would be 36028797018963968, 85 columns in all.
  const std::string full =
      "FILE TYPE:  WordPerfect   RECORD LENGTH = 256  RECORDS IN FILE = 36028797018963968";
  EXPECT_EQ(std::string(huge.menus.informationHelp[0]), std::string(10, ' ') + full.substr(0, 80));
  EXPECT_EQ(ScreenRow(0, 2), full.substr(0, 80));
}

}  // namespace
}  // namespace fich
