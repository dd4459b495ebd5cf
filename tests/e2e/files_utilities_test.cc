// Files, Dir, Path and Info as a new user meets them: the fich program run
// with keys on standard input, drive b: a folder of the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testing/card_files.h"
#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::CardFileBytes;
using fich::testing::DumpRow;
using fich::testing::LoneIndexHeaderBytes;
using fich::testing::Outcome;
using fich::testing::Padded;

// A row of names as Dir shows them, framed, 19 columns apart from column 1.
std::string FramedListRow(const std::vector<std::string>& names) {
  std::string inside;
  for (const std::string& name : names) inside += name + std::string(19 - name.size(), ' ');
  inside.resize(78, ' ');
  return "│" + inside + "│";
}

class FilesUtilitiesEndToEndTest : public fich::testing::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_EQ(mkdir((dir_ + "/drive").c_str(), 0755), 0);
    drive_ = "FICH_DRIVE_B=" + dir_ + "/drive";
  }

  std::string drive_;
};

TEST_F(FilesUtilitiesEndToEndTest, DirListsTheDrivesMatchingFilesSortedByName) {
  WriteFile("drive/CARDS.fic", CardFileBytes("b:CARDS.fic", 64, {}));
  WriteFile("drive/notes.FIC", "x");
  WriteFile("drive/B.fic", "x");
  WriteFile("drive/aaa.fic", "x");
  WriteFile("drive/other.txt", "x");
  WriteFile("drive/CARDS.map", "x");
  WriteFile("PLAIN.fic", "x");  // the current folder is not drive b:
  ASSERT_EQ(mkdir((dir_ + "/drive/folder.fic").c_str(), 0755), 0);

  // Banner, Files, Dir, the pattern typed over "*.*"; the input then ends
  // in the Files menu, which keeps the screen.
  Outcome o = Run(" FDb:*.fic\r", {drive_});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(DumpRow(o.screen, 1), Padded("Open  Info  Dir  Path  Copy  Move"));
  EXPECT_EQ(DumpRow(o.screen, 4),
            FramedListRow({"b:aaa.fic", "b:B.fic", "b:CARDS.fic", "b:notes.FIC"}));
  EXPECT_EQ(DumpRow(o.screen, 5), FramedListRow({}));
  EXPECT_EQ(DumpRow(o.screen, 3).substr(0, 6), "┌─");

  // Without the drive's folder nothing is listed, and nothing is said.
  Outcome none = Run(" FDb:*.fic\r");
  EXPECT_EQ(DumpRow(none.screen, 4), FramedListRow({}));
  EXPECT_EQ(DumpRow(none.screen, 22), Padded(""));
}

TEST_F(FilesUtilitiesEndToEndTest, DirShowsUtf8NamesAndTakesAUtf8Pattern) {
  const std::string kTokyo = "\xe6\x9d\xb1\xe4\xba\xac.txt";  // 東京.txt: 8 columns
  WriteFile("drive/M\xc3\xbcller.fic", "x");
  WriteFile("drive/" + kTokyo, "x");
  WriteFile("drive/Zebra.txt", "x");

  Outcome o = Run(" FDb:*.*\r", {drive_});
  EXPECT_EQ(o.status, 2);
  // The dump holds nothing for a wide character's second column: the row
  // is two characters short, its names still 19 columns apart.
  EXPECT_EQ(DumpRow(o.screen, 4),
            "\xe2\x94\x82"
            "b:M\xc3\xbcller.fic" +
                std::string(7, ' ') + "b:Zebra.txt" + std::string(8, ' ') + "b:" + kTokyo +
                std::string(30, ' ') + "\xe2\x94\x82");

  // A pattern typed in UTF-8 finds the name it spells.
  o = Run(" FDb:\xe6\x9d\xb1*.*\r", {drive_});
  EXPECT_EQ(DumpRow(o.screen, 4),
            "\xe2\x94\x82"
            "b:" +
                kTokyo + std::string(68, ' ') + "\xe2\x94\x82");
}

TEST_F(FilesUtilitiesEndToEndTest, PathGivesTheNextNameItsDriveAndInfoShowsTheFile) {
  WriteFile("drive/CARDS.fic", CardFileBytes("b:CARDS.fic", 100, {"one", "two", "three"}));
  WriteFile("drive/CARDS.map", LoneIndexHeaderBytes("b:CARDS.fic", 100) + std::string(512, '\0'));
  // Files, Path, b; Open, CARDS; Files, Info: its help row shows P.
  Outcome o = Run(" FPbOCARDS\rFI", {drive_});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(DumpRow(o.screen, 0), Padded("Files:  P[b:CARDS.fic]"));
  EXPECT_EQ(DumpRow(o.screen, 1), Padded("Information about:  Primary  Secondary  Tertiary  file"));
  EXPECT_EQ(DumpRow(o.screen, 2),
            Padded("FILE TYPE:  Fich text CP437   RECORD LENGTH = 100  RECORDS IN FILE = 3"));
}

}  // namespace
