// Files, Open as a new user meets it: the fich program run with keys on
// standard input in a fresh folder, its card files read back from disk.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/card_files.h"
#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::CardFileBytes;
using fich::testing::DumpRow;
using fich::testing::IndexHeaderBytes;
using fich::testing::LoneIndexHeaderBytes;
using fich::testing::Outcome;
using fich::testing::Padded;
using fich::testing::SourceHeaderBytes;

// Sets the bit of record `record` in map word `word` of `sector`: byte
// 2 * word + 1 holds records 0-7 of its group, byte 2 * word records 8-15.
void SetMapBit(std::string& sector, int word, int record) {
  int j = record % 16;
  if (j < 8) {
    sector[2 * word + 1] = static_cast<char>(sector[2 * word + 1] | 1 << j);
  } else {
    sector[2 * word] = static_cast<char>(sector[2 * word] | 1 << (j - 8));
  }
}

// The names in `folder` but those of the run's own screen and streams.
std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = opendir(folder.c_str());
  while (const dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
    std::string name = entry->d_name;
    if (name != "." && name != ".." && name != "screen.txt" && name != "printer.txt" &&
        name != "stdout.txt" && name != "stderr.txt") {
      names.insert(name);
    }
  }
  if (dir != nullptr) closedir(dir);
  return names;
}

int Trigram(const char* t) { return (100 * t[0] + 10 * t[1] + t[2]) % 251; }

using OpenEndToEndTest = fich::testing::ProgramTest;

TEST_F(OpenEndToEndTest, ANewCardFileIsBuiltAndOpenedAgain) {
  // Banner, Files, Open, the name, build it, 256 characters, the default
  // margin; then the input ends, which keeps the screen.
  Outcome built = Run(" FOCARDS\ry256\r\r");
  EXPECT_EQ(built.status, 2);
  EXPECT_EQ(DumpRow(built.screen, 0), Padded("Files:  P[CARDS.fic]"));
  EXPECT_EQ(ReadFile("CARDS.fic"), SourceHeaderBytes("CARDS.fic", 256));
  EXPECT_EQ(ReadFile("CARDS.map"), IndexHeaderBytes("CARDS.fic", 256));

  // A second run opens it without a question: were one asked, the Y of
  // the Exit menu would answer it and the run would not end with 0.
  Outcome reopened = Run(" FOCARDS\rEY");
  EXPECT_EQ(reopened.status, 0);
  EXPECT_EQ(reopened.errors, "");
  EXPECT_EQ(ReadFile("CARDS.fic"), SourceHeaderBytes("CARDS.fic", 256));
  EXPECT_EQ(ReadFile("CARDS.map"), IndexHeaderBytes("CARDS.fic", 256));

  Outcome shown = Run(" FOCARDS\r");
  EXPECT_EQ(DumpRow(shown.screen, 0), Padded("Files:  P[CARDS.fic]"));
  EXPECT_EQ(DumpRow(shown.screen, 1), Padded("Search  Window  Modify  Files  Print  Exit"));
}

TEST_F(OpenEndToEndTest, DecliningTheBuildLeavesNothingOnDisk) {
  // N, or Esc, at the build question; Esc at the name prompt that comes
  // back, then Exit.
  for (const char* no : {"n", "\x1b"}) {
    SCOPED_TRACE(no[0] == 'n' ? "n" : "Esc");
    Outcome o = Run(std::string(" FOCARDS\r") + no + "\x1b" + "EY");
    EXPECT_EQ(o.status, 0);
    EXPECT_FALSE(Exists("CARDS.fic"));
    EXPECT_FALSE(Exists("CARDS.map"));
  }
}

TEST_F(OpenEndToEndTest, EveryFailureOfTheOpenFlowLeadsOn) {
  const std::string cards = CardFileBytes("CARDS.fic", 64, {"The cat"});
  std::string oldIndex = LoneIndexHeaderBytes("CARDS.fic", 64);
  oldIndex[13] = '2';
  std::string badLength = cards;
  badLength.replace(30, 5, "    0");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    const char* folder;  // a folder where the file should be, or null
    std::string keys;
    std::string shown;  // row 2 when the keys end
    std::string next;   // row 2 after one more Enter
  };
  const std::string wait = "Press <enter> to continue ";
  const std::string prompt = "FILE NAME: ";
  const std::string question = "Index file? (Y/N) ";
  const std::vector<Case> cases = {
      {"empty source",
       {{"CARDS.fic", ""}},
       nullptr,
       " FOCARDS\r",
       "Fich file is empty!  " + wait,
       "Unable to open file.  Do you want to build the file? (y/n) "},
      // Unbuilt, as a create cut off by a power cut leaves it: taken as
      // empty. Ten bytes of text are a text file's.
      {"a header of zeros",
       {{"CARDS.fic", std::string(256, '\0')}},
       nullptr,
       " FOCARDS\r",
       "Fich file is empty!  " + wait,
       "Unable to open file.  Do you want to build the file? (y/n) "},
      {"the header's first 10 bytes",
       {{"CARDS.fic", cards.substr(0, 10)}},
       nullptr,
       " FOCARDS\r",
       "Fich file is empty!  " + wait,
       "Unable to open file.  Do you want to build the file? (y/n) "},
      {"10 bytes of text",
       {{"CARDS.fic", "Plain text"}},
       nullptr,
       " FOCARDS\r",
       "Unable to open index file!  " + wait,
       question},
      {"no index",
       {{"CARDS.fic", cards}},
       nullptr,
       " FOCARDS\r",
       "Unable to open index file!  " + wait,
       question},
      {"empty index",
       {{"CARDS.fic", cards}, {"CARDS.map", ""}},
       nullptr,
       " FOCARDS\r",
       "Index file is empty!! " + wait,
       question},
      {"other version",
       {{"CARDS.fic", cards}, {"CARDS.map", oldIndex}},
       nullptr,
       " FOCARDS\r",
       "Not a version 1.0 Index file.  " + wait,
       question},
      {"not indexed",
       {{"CARDS.fic", cards}},
       nullptr,
       " FOCARDS\r\rn",
       "Fich files must be indexed!  " + wait,
       prompt},
      {"Esc at the index question",
       {{"CARDS.fic", cards}},
       nullptr,
       " FOCARDS\r\r\x1b",
       "Fich files must be indexed!  " + wait,
       prompt},
      {"record length",
       {{"CARDS.fic", badLength}, {"CARDS.map", oldIndex}},
       nullptr,
       " FOCARDS\r",
       "Invalid record length in source header!  " + wait,
       prompt},
      {"own index",
       {{"NOTES.MAP", "Plain text, no index\r\n"}},
       nullptr,
       " FONOTES.MAP\r",
       "The .map extension is for index files!  " + wait,
       prompt},
      {"no such drive",
       {},
       nullptr,
       " FOq:CARDS\r",
       "Unable to open file: no such drive  " + wait,
       prompt},
      {"a folder",
       {},
       "CARDS.fic",
       " FOCARDS\r",
       "Unable to open file: a folder, not a file  " + wait,
       prompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<std::string> names;
    for (const auto& [name, bytes] : c.files) {
      WriteFile(name, bytes);
      names.insert(name);
    }
    if (c.folder != nullptr) {
      ASSERT_EQ(mkdir((dir_ + "/" + c.folder).c_str(), 0755), 0);
      names.insert(c.folder);
    }
    Outcome o = Run(c.keys);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(DumpRow(o.screen, 2), Padded(c.shown));
    // The open's WAIT is down while its message waits.
    EXPECT_EQ(DumpRow(o.screen, 1).find("WAIT"), std::string::npos);
    if (!c.next.empty()) {
      Outcome after = Run(c.keys + "\r");
      EXPECT_EQ(DumpRow(after.screen, 2), Padded(c.next));
      EXPECT_EQ(DumpRow(after.screen, 0), Padded("Files:"));
    }
    // Nothing on disk was changed or added.
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(ReadFile(name), bytes) << name;
    EXPECT_EQ(FolderNames(dir_), names);
    ASSERT_EQ(system(("rm -rf '" + dir_ + "'/*").c_str()), 0);
  }
}

TEST_F(OpenEndToEndTest, ACardFileIsIndexedOnRequest) {
  // Record 1 in the first map sector, record 16 in the second.
  std::vector<std::string> records(16);
  records[0] = "The cat";
  records[15] = "dog";
  const std::string cards = CardFileBytes("CARDS.fic", 64, records);
  WriteFile("CARDS.fic", cards);
  Outcome o = Run(" FOCARDS\r\ry");
  EXPECT_EQ(DumpRow(o.screen, 0), Padded("Files:  P[CARDS.fic]"));
  std::string first(512, '\0');
  SetMapBit(first, Trigram("the"), 1);
  SetMapBit(first, Trigram("cat"), 1);
  std::string second(512, '\0');
  SetMapBit(second, Trigram("dog"), 16);
  EXPECT_EQ(ReadFile("CARDS.map"), LoneIndexHeaderBytes("CARDS.fic", 64) + first + second);
  EXPECT_EQ(ReadFile("CARDS.fic"), cards);
  // The next run opens it without a question.
  EXPECT_EQ(Run(" FOCARDS\rEY").status, 0);
}

TEST_F(OpenEndToEndTest, TextFilesAreIndexedAndNeverChanged) {
  // 1000 bytes: three whole blocks and a last part, which holds "zebra".
  std::string text;
  while (text.size() < 1000) text += "plain words of a text file\r\n";
  text.resize(1000);
  text.replace(900, 5, "zebra");
  struct Case {
    std::string answers;  // the kind, then the end-of-block key
    char kind;
    char blockEnd;
  };
  const Case cases[] = {{"1\r", '1', 13}, {"2~", '2', '~'}, {"3\r", '3', 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    WriteFile("NOTES.TXT", text);
    Outcome o = Run(" FONOTES.TXT\r\ry" + c.answers);
    EXPECT_EQ(DumpRow(o.screen, 0), Padded("Files:  P[NOTES.TXT]"));
    std::string index = ReadFile("NOTES.map");
    ASSERT_EQ(index.size(), 1024u);
    EXPECT_EQ(index.substr(0, 16), "Fich Index  V1.0");
    EXPECT_EQ(index[25], c.kind);
    EXPECT_EQ(index[26], c.blockEnd);
    // Record 4, the last part, is in the map.
    std::string sector = index.substr(512);
    std::string zebra = sector;
    SetMapBit(zebra, Trigram("zeb"), 4);
    EXPECT_EQ(sector, zebra);
    // Opened again (in any case) it asks nothing: Exit's Y ends the run.
    EXPECT_EQ(Run(" FOnotes.txt\rEY").status, 0);
    EXPECT_EQ(ReadFile("NOTES.TXT"), text);
    EXPECT_EQ(ReadFile("NOTES.map"), index);
    ASSERT_EQ(system(("rm -f '" + dir_ + "/NOTES.map'").c_str()), 0);
  }
  // Declined, the text file opens without an index.
  Outcome unindexed = Run(" FONOTES.TXT\r\rn1\r");
  EXPECT_EQ(DumpRow(unindexed.screen, 0), Padded("Files:  P[NOTES.TXT]"));
  EXPECT_FALSE(Exists("NOTES.map"));
  EXPECT_EQ(ReadFile("NOTES.TXT"), text);
}

TEST_F(OpenEndToEndTest, NamesFindTheirFiles) {
  ASSERT_EQ(mkdir((dir_ + "/drive").c_str(), 0755), 0);
  const std::string drive = "FICH_DRIVE_B=" + dir_ + "/drive";
  WriteFile("drive/CARDS.fic", CardFileBytes("b:CARDS.fic", 64, {}));
  WriteFile("drive/CARDS.map", LoneIndexHeaderBytes("b:CARDS.fic", 64));
  WriteFile("LIST.FIC", CardFileBytes("LIST.FIC", 64, {}));
  WriteFile("List.MAP", LoneIndexHeaderBytes("LIST.FIC", 64));
  WriteFile("NOTES", "A text file without an extension\r\n");
  struct Case {
    std::string keys;
    std::string filesLine;
  };
  const Case cases[] = {
      {" FOb:CARDS\r", "Files:  P[b:CARDS.fic]"},
      {" FOB:cards.fic\r", "Files:  P[B:cards.fic]"},
      // Any case finds the file; the name shows as typed.
      {" FOlist\r", "Files:  P[list.fic]"},
      // A final dot: the name has no extension.
      {" FONOTES.\r\rn1\r", "Files:  P[NOTES]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Outcome o = Run(c.keys, {drive});
    EXPECT_EQ(DumpRow(o.screen, 0), Padded(c.filesLine));
  }
  EXPECT_FALSE(Exists("NOTES.map"));
  EXPECT_FALSE(Exists("list.fic"));
  EXPECT_FALSE(Exists("CARDS.fic"));
}

// The window rows 4-20 of a screen dump, without their frame.
std::string WindowText(const std::string& screen) {
  std::string text;
  for (int row = 4; row <= 20; ++row) text += DumpRow(screen, row) + "\n";
  return text;
}

TEST_F(OpenEndToEndTest, UnixTextFilesEndTheirBlocksAtTheirLineEnds) {
  std::string text;
  while (text.size() < 600) text += "plain words of a unix text file\n";
  text += "the zebra line\n";
  WriteFile("NOTES.TXT", text);
  // Up to the end-of-block question, which names its default.
  Outcome asked = Run(" FONOTES.TXT\r\ry1");
  EXPECT_EQ(DumpRow(asked.screen, 2), Padded("End of Block Character (press <enter> for LF): "));
  ASSERT_EQ(system(("rm -f '" + dir_ + "/NOTES.map'").c_str()), 0);
  // Enter takes it; the hit is its line, not a 256-byte piece.
  Outcome o = Run(" FONOTES.TXT\r\ry1\rSzebra\r");
  EXPECT_EQ(ReadFile("NOTES.map")[26], '\n');
  std::string window = WindowText(o.screen);
  EXPECT_NE(window.find("the zebra line"), std::string::npos) << window;
  EXPECT_EQ(window.find("plain words"), std::string::npos) << window;
  EXPECT_EQ(ReadFile("NOTES.TXT"), text);
}

TEST_F(OpenEndToEndTest, ATextFileChangedSinceItsIndexIsNeverSearchedWithIt) {
  // 35 KB, indexed; then a line appended.
  std::string text;
  for (int n = 1; text.size() < 35 * 1024; ++n) {
    text += "line " + std::to_string(n) + " of the plain notes\r\n";
  }
  WriteFile("NOTES.TXT", text);
  ASSERT_EQ(Run(" FONOTES.TXT\r\ry1\r").status, 2);
  const std::string index = ReadFile("NOTES.map");
  ASSERT_GT(index.size(), 1024u);
  const std::string changed = text + "the zanzibar line here\r\n";
  WriteFile("NOTES.TXT", changed);
  // Older than the text, whatever the file system's clock granularity.
  const std::string indexPath = dir_ + "/NOTES.map";
  std::filesystem::last_write_time(
      indexPath, std::filesystem::last_write_time(indexPath) - std::chrono::hours(1));

  Outcome told = Run(" FONOTES.TXT\r");
  EXPECT_EQ(DumpRow(told.screen, 2),
            Padded("Index file is out of date!  Press <enter> to continue "));
  // Indexed again, or read without the index: the new line is found.
  for (const char* answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    Outcome o = Run(std::string(" FONOTES.TXT\r\r") + answer + "Szanzibar\r");
    EXPECT_EQ(DumpRow(o.screen, 0), Padded("Files:  P[NOTES.TXT]"));
    std::string window = WindowText(o.screen);
    EXPECT_NE(window.find("the zanzibar line here"), std::string::npos) << window;
    EXPECT_EQ(ReadFile("NOTES.TXT"), changed);
  }
  EXPECT_NE(ReadFile("NOTES.map"), index);
  // Now it is current: opened without a question, Exit's Y ends the run.
  EXPECT_EQ(Run(" FONOTES.TXT\rEY").status, 0);
}

TEST_F(OpenEndToEndTest, ACardFilesIndexIsNotATextFilesIndex) {
  // NOTES.fic and NOTES.TXT share NOTES.map; it is the card file's.
  const std::string cards = CardFileBytes("NOTES.fic", 64, {"The cat"});
  WriteFile("NOTES.fic", cards);
  ASSERT_EQ(Run(" FONOTES\r\ry").status, 2);
  const std::string index = ReadFile("NOTES.map");
  ASSERT_EQ(index.size(), 1024u);
  std::string text;
  while (text.size() < 600) text += "plain words of a text file\r\n";
  text += "the zebra line\r\n";
  WriteFile("NOTES.TXT", text);

  Outcome told = Run(" FONOTES.TXT\r");
  EXPECT_EQ(DumpRow(told.screen, 2),
            Padded("NOTES.map is the index of another file!  Press <enter> to continue "));
  // The text file opens without it, asking its kind, and finds its hits.
  Outcome o = Run(" FONOTES.TXT\r\r1\rSzebra\r");
  std::string window = WindowText(o.screen);
  EXPECT_NE(window.find("the zebra line"), std::string::npos) << window;
  EXPECT_EQ(ReadFile("NOTES.map"), index);
  EXPECT_EQ(ReadFile("NOTES.TXT"), text);
  // The card file still opens with it, asking nothing.
  EXPECT_EQ(Run(" FONOTES\rEY").status, 0);
  EXPECT_EQ(ReadFile("NOTES.fic"), cards);
}

TEST_F(OpenEndToEndTest, ReadOnlyFilesOpenForSearching) {
  if (geteuid() == 0) GTEST_SKIP() << "the host lets root write a read-only file";
  std::string text;
  while (text.size() < 600) text += "plain words of a text file\r\n";
  text += "the zebra line\r\n";
  WriteFile("NOTES.TXT", text);
  const std::string cards = CardFileBytes("CARDS.fic", 64, {"The cat"});
  WriteFile("CARDS.fic", cards);
  ASSERT_EQ(Run(" FOCARDS\r\ry").status, 2);
  const std::string index = ReadFile("CARDS.map");
  for (const char* name : {"NOTES.TXT", "CARDS.fic", "CARDS.map"}) {
    ASSERT_EQ(chmod((dir_ + "/" + name).c_str(), 0444), 0);
  }
  // The text file is indexed (its index may be written), and searched.
  Outcome o = Run(" FONOTES.TXT\r\ry1\rSzebra\r");
  EXPECT_NE(WindowText(o.screen).find("the zebra line"), std::string::npos);
  EXPECT_TRUE(Exists("NOTES.map"));
  // The card pair opens as it is, and is searched.
  Outcome c = Run(" FOCARDS\rScat\r");
  EXPECT_EQ(DumpRow(c.screen, 0), Padded("Files:  P[CARDS.fic]"));
  EXPECT_NE(WindowText(c.screen).find("The cat"), std::string::npos);
  EXPECT_EQ(ReadFile("NOTES.TXT"), text);
  EXPECT_EQ(ReadFile("CARDS.fic"), cards);
  EXPECT_EQ(ReadFile("CARDS.map"), index);
}

}  // namespace
