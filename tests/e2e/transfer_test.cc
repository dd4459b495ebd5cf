// Files, Copy and Move and Modify, Copy and Move as a new user meets them:
// the fich program run headless in a fresh folder on card files and text
// files the test writes, the records read back from disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/card_files.h"
#include "testing/program_run.h"
#include "testing/test_session.h"
#include "testing/transfer_bench.h"

namespace {

using fich::testing::CardFileBytes;
using fich::testing::DumpRow;
using fich::testing::Outcome;
using fich::testing::Padded;
using fich::testing::RecordsOf;

// Opens NAME in the first free slot when no file is open: Files, Open,
// the name, Enter after the missing index is reported, Y builds it.
std::string OpenFirst(const std::string& name) { return "FO" + name + "\r\rY"; }
// The same for another slot, chosen in the Open menu.
std::string OpenIn(char slot, const std::string& name) {
  return std::string("FO") + slot + name + "\r\rY";
}

using TransferEndToEndTest = fich::testing::ProgramTest;

TEST_F(TransferEndToEndTest, CopyRecordsToAnotherFileAndFindThem) {
  WriteFile("P.fic", CardFileBytes(
                         "P.fic", 100,
                         {"apple one", "banana two", "cherry three", "damson four", "elder five"}));
  WriteFile("S.fic",
            CardFileBytes("S.fic", 100,
                          {"salt one", "sage two", "savory three", "sorrel four", "sumac five"}));
  // Files, Copy, from P, to S, records 2 to 4, at 10; then Exit.
  Outcome copied = Run(std::string(" ") + OpenFirst("P") + OpenIn('S', "S") + "FCPS2\r4\r10\rEY");
  ASSERT_EQ(copied.status, 0) << copied.errors;
  EXPECT_EQ(RecordsOf(ReadFile("S.fic"), 100),
            (std::vector<std::string>{"salt one", "sage two", "savory three", "sorrel four",
                                      "sumac five", "banana two", "cherry three", "damson four"}));
  EXPECT_EQ(ReadFile("P.fic"), CardFileBytes("P.fic", 100,
                                             {"apple one", "banana two", "cherry three",
                                              "damson four", "elder five"}));

  // A search of S finds the copy at its new number.
  Outcome found = Run(" FOS\rSdamson\r");
  EXPECT_EQ(DumpRow(found.screen, 2), Padded("Searching P[S.fic]            Record # 8"));
  EXPECT_EQ(DumpRow(found.screen, 19), "\u2551" + Padded("Record # 8").substr(0, 78) + "\u2551");
}

TEST_F(TransferEndToEndTest, MoveRecordsWithinAFile) {
  WriteFile("CARDS.fic",
            CardFileBytes("CARDS.fic", 64, {"one", "two", "three", "four", "five", "six"}));
  // Modify, Move, records 1 to 3 to 2 (the target overlaps ahead); Esc
  // back to the main bar; Exit.
  Outcome o = Run(std::string(" ") + OpenFirst("CARDS") +
                  "MM1\r3\r2\r\x1b"
                  "EY");
  ASSERT_EQ(o.status, 0) << o.errors;
  EXPECT_EQ(ReadFile("CARDS.fic"),
            CardFileBytes("CARDS.fic", 64, {"", "one", "two", "three", "five", "six"}));
}

TEST_F(TransferEndToEndTest, OneFileOpenTwiceIsOneFile) {
  struct Case {
    const char* what;
    const char* second;  // the name P.fic is opened by again, in S
    // Makes the name reach P.fic and P.map.
    void (*reach)(const std::string& dir);
  };
  const Case cases[] = {
      {"a drive standing for the same folder", "b:P", [](const std::string&) {}},
      {"a symbolic link", "LINK",
       [](const std::string& dir) {
         std::filesystem::create_symlink("P.fic", dir + "/LINK.fic");
         std::filesystem::create_symlink("P.map", dir + "/LINK.map");
       }},
      {"a hard link", "HARD",
       [](const std::string& dir) {
         std::filesystem::create_hard_link(dir + "/P.fic", dir + "/HARD.fic");
         std::filesystem::create_hard_link(dir + "/P.map", dir + "/HARD.map");
       }},
      {"a symbolic link through a drive", "b:LINK",
       [](const std::string& dir) {
         std::filesystem::create_symlink("P.fic", dir + "/LINK.fic");
         std::filesystem::create_symlink("P.map", dir + "/LINK.map");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    WriteFile("P.fic", CardFileBytes("P.fic", 64, {"one", "two", "three", "four", "five", "six"}));
    ASSERT_EQ(Run("", {}, {"index", "P.fic"}).status, 0);
    c.reach(dir_);
    // P.fic in P, and again in S; Files, Move from P to S, records 1 to 3
    // to 2; Exit.
    Outcome o =
        Run(std::string(" FOP\rFOS") + c.second + "\rFMPS1\r3\r2\rEY", {"FICH_DRIVE_B=" + dir_});
    ASSERT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(ReadFile("P.fic"),
              CardFileBytes("P.fic", 64, {"", "one", "two", "three", "five", "six"}));
  }
}

TEST_F(TransferEndToEndTest, ACopyKeepingTheNameAndTimeIsAnotherFile) {
  const std::vector<std::string> six = {"one", "two", "three", "four", "five", "six"};
  WriteFile("P.fic", CardFileBytes("P.fic", 64, six));
  ASSERT_EQ(Run("", {}, {"index", "P.fic"}).status, 0);
  // A backup on drive b: as cp -p makes it: the same name, bytes and time.
  const std::string backup = dir_ + "/backup";
  std::filesystem::create_directory(backup);
  for (const char* name : {"P.fic", "P.map"}) {
    std::filesystem::copy_file(dir_ + "/" + name, backup + "/" + name);
    std::filesystem::last_write_time(backup + "/" + name,
                                     std::filesystem::last_write_time(dir_ + "/" + name));
  }
  Outcome o = Run(" FOP\rFOSb:P\rFMPS1\r3\r2\rEY", {"FICH_DRIVE_B=" + backup});
  ASSERT_EQ(o.status, 0) << o.errors;
  EXPECT_EQ(RecordsOf(ReadFile("P.fic"), 64),
            (std::vector<std::string>{"", "", "", "four", "five", "six"}));
  EXPECT_EQ(RecordsOf(ReadFile("backup/P.fic"), 64),
            (std::vector<std::string>{"one", "one", "two", "three", "five", "six"}));
}

TEST_F(TransferEndToEndTest, ImportTextFilesOneRecordAPiece) {
  struct Case {
    const char* name;
    std::string text;
    const char* kind;  // the answers to the kind and end of block questions
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"ASCII",
       "alpha line\r\nbeta line\r\ngamma line\r\n",
       "1\r",
       {"alpha line\r", "beta line\r", "gamma line\r"}},
      {"WordPerfect", "alpha\nbeta\rmore\ngamma", "3\r", {"alpha\r", "beta\nmore\r", "gamma"}},
      // The tab ends each piece and is left out, as everywhere in a text.
      {"a tab as the end",
       "alpha one\tbeta two\tgamma\n",
       "1\t",
       {"alpha one", "beta two", "gamma\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("CARDS.fic", CardFileBytes("CARDS.fic", 100, {}));
    WriteFile("NOTES.TXT", c.text);
    std::remove((dir_ + "/CARDS.map").c_str());
    std::remove((dir_ + "/NOTES.map").c_str());
    // NOTES.TXT in S: indexed, its kind and end of block; then
    // Files, Copy from S to P; then Exit.
    Outcome o =
        Run(std::string(" ") + OpenFirst("CARDS") + OpenIn('S', "NOTES.TXT") + c.kind + "FCSPEY");
    ASSERT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(RecordsOf(ReadFile("CARDS.fic"), 100), c.records);
    EXPECT_EQ(ReadFile("NOTES.TXT"), c.text);
  }
  // Each imported record is found by a search.
  Outcome found = Run(" FOCARDS\rSbeta\r");
  EXPECT_EQ(DumpRow(found.screen, 2), Padded("Searching P[CARDS.fic]        Record # 2"));
}

TEST_F(TransferEndToEndTest, NoTransferToATextFile) {
  WriteFile("CARDS.fic", CardFileBytes("CARDS.fic", 100, {"one"}));
  WriteFile("NOTES.TXT", "some text\r\n");
  // Files, Move from P to the text file in S: the input ends at the wait.
  Outcome o = Run(std::string(" ") + OpenFirst("CARDS") + OpenIn('S', "NOTES.TXT") + "1\rFMPS");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(DumpRow(o.screen, 2),
            Padded("You cannot transfer records to a non Fich file!  Press <enter> to continue "));
  EXPECT_EQ(ReadFile("CARDS.fic"), CardFileBytes("CARDS.fic", 100, {"one"}));
}

}  // namespace
