// Runs the fich program headless on a card file the test writes itself:
// the user adds and edits records from the Modify menu and from the browse
// menu, and finds them with a search at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "testing/card_files.h"
#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::CardFileBytes;
using fich::testing::DumpRow;
using fich::testing::Outcome;
using fich::testing::Padded;

constexpr int kLength = 200;
// The banner; Files, Open, CARDS; Enter after the missing index is
// reported, Y builds it.
const std::string kOpen = " FOCARDS\r\rY";
// The editor menu (Esc) and its items.
const std::string kEnd =
    "\x1b"
    "E";
const std::string kAbort =
    "\x1b"
    "A";
const std::string kEditorSearch =
    "\x1b"
    "S";
const std::string kCtrlPgDn("\0v", 2);
// Ctrl-PgUp's scan code 132 as the headless input takes it, in 7 bits.
const std::string kCtrlPgUp("\0\x04", 2);

class HeadlessEditorTest : public fich::testing::ProgramTest {
 protected:
  void Cards(const std::vector<std::string>& records) {
    WriteFile("CARDS.fic", CardFileBytes("CARDS.fic", kLength, records));
  }

  // Record n as stored, up to its first zero byte.
  std::string Stored(int n) {
    const std::string source = ReadFile("CARDS.fic");
    const std::string slot = source.substr(256 + static_cast<size_t>(n - 1) * kLength, kLength);
    return slot.substr(0, slot.find('\0'));
  }

  size_t Records() { return (ReadFile("CARDS.fic").size() - 256) / kLength; }

  // Window row r (0 up) of the top window, between the frame's sides.
  static std::string WindowRow(const Outcome& o, int r) {
    const std::string row = DumpRow(o.screen, 4 + r);
    // The frame's sides are three bytes each in UTF-8.
    return row.substr(3, 78);
  }
};

TEST_F(HeadlessEditorTest, AddOpensAnEmptyRecordAfterTheLast) {
  Cards({"one\r", "two\r"});
  Outcome o = Run(kOpen + "MA");
  EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Adding Record # 3 in P[CARDS.fic]"));
  const std::string status = DumpRow(o.screen, 22);
  EXPECT_EQ(status.substr(33, 22), "Character count:    0 ");
  EXPECT_EQ(status.substr(62, 16), "Line  1  Col   1");
  EXPECT_EQ(WindowRow(o, 0), std::string(78, ' '));
  EXPECT_EQ(DumpRow(o.screen, 51), "cursor 4 1");
}

TEST_F(HeadlessEditorTest, TypedTextWrapsEndStoresItAndASearchFindsIt) {
  Cards({"one\r", "two\r"});
  // Fifteen words fill columns 1 to 75; the sixteenth runs past the margin
  // at column 76 and goes down whole.
  std::string words;
  for (int i = 0; i < 15; ++i) words += "word ";
  // End stores record 3 and opens record 4, which Abort drops; Esc leaves
  // the Modify menu, and a search for the new word shows record 3.
  Outcome o = Run(kOpen + "MA" + words + "wrapped\r" + kEnd + kAbort + "\x1bSwrapped\r");
  EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
  EXPECT_EQ(Records(), 3u);
  EXPECT_EQ(Stored(3), words + "\nwrapped\r");
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Searching P[CARDS.fic]        Record # 3"));
  // The hit scrolled in from the bottom of the window: its number, then its
  // two lines, and the empty line its paragraph end opened.
  EXPECT_EQ(WindowRow(o, 13), Padded("Record # 3").substr(0, 78));
  EXPECT_EQ(WindowRow(o, 14), Padded(words).substr(0, 78));
  EXPECT_EQ(WindowRow(o, 15), Padded("wrapped").substr(0, 78));
  EXPECT_EQ(DumpRow(o.screen, 22),
            Padded("Search  Edit  Forward  Backward  Goto  Print  Write  Quit"));
}

TEST_F(HeadlessEditorTest, AddShowsTheNextRecordAfterEnd) {
  Cards({"one\r"});
  Outcome o = Run(kOpen + "MAnew\r" + kEnd);
  EXPECT_EQ(Stored(2), "new\r");
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Adding Record # 3 in P[CARDS.fic]"));
  EXPECT_EQ(WindowRow(o, 0), std::string(78, ' '));
}

// A typed UTF-8 character comes as one key, never as bytes masked into
// other letters: a code page 437 file stores the code page's byte for it.
TEST_F(HeadlessEditorTest, ATypedLetterOfTheCodePageIsStoredAsItsByte) {
  Cards({"one\r"});
  Outcome o = Run(kOpen + "MAcaf\xc3\xa9\r" + kEnd);
  EXPECT_EQ(Stored(2), "caf\x82\r");
  EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
}

// In a UTF-8 card file built at Open the typed text is stored as its UTF-8
// bytes, shown whole in the browse window (東 and 京 two columns each, the
// frame in its place) and found without regard to case or accents.
TEST_F(HeadlessEditorTest, TextTypedInAUtf8FileIsStoredShownAndFoundWhole) {
  const std::string typed = "Ελλάδα, 東京";
  Outcome o = Run(" FOWORLD\ry200\r\rMA" + typed + "\r" + kEnd + kAbort + "\x1bSελλαδα\r",
                  {"FICH_ENCODING=utf-8"});
  const std::string source = ReadFile("WORLD.fic");
  ASSERT_GE(source.size(), 256u + 200u);
  EXPECT_EQ(source[24], 'U');
  const std::string record = source.substr(256, 200);
  EXPECT_EQ(record.substr(0, record.find('\0')), typed + "\r");
  EXPECT_EQ(DumpRow(o.screen, 2).substr(0, 40),
            Padded("Searching P[WORLD.fic]        Record # 1").substr(0, 40));
  // The hit's line: 10 characters in 12 columns, then blanks to the frame.
  const std::string row = DumpRow(o.screen, 4 + 15);
  EXPECT_EQ(row, "║" + typed + std::string(78 - 12, ' ') + "║");
}

TEST_F(HeadlessEditorTest, ModifyEditAsksTheNumberAndCtrlPageMovesOn) {
  Cards({"one\r", "two\r", "three\r"});
  // Record 2 is changed and stored on Ctrl-PgDn, record 3 on Ctrl-PgUp,
  // which opens record 2 again.
  Outcome o = Run(kOpen + "ME2\rT" + kCtrlPgDn + "X" + kCtrlPgUp);
  EXPECT_EQ(Stored(1), "one\r");
  EXPECT_EQ(Stored(2), "Two\r");
  EXPECT_EQ(Stored(3), "Xhree\r");
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Editing Record # 2 in P[CARDS.fic]"));
  EXPECT_EQ(WindowRow(o, 0).substr(0, 3), "Two");
}

TEST_F(HeadlessEditorTest, EditFromTheBrowseMenuStoresAndReturnsToTheMenu) {
  Cards({"nothing\r", "london calling\r"});
  Outcome o = Run(kOpen + "Slondon\rEL" + kEnd);
  EXPECT_EQ(Stored(2), "London calling\r");
  EXPECT_EQ(DumpRow(o.screen, 1), Padded("Enter key london"));
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Searching P[CARDS.fic]"));
  EXPECT_EQ(DumpRow(o.screen, 22),
            Padded("Search  Edit  Forward  Backward  Goto  Print  Write  Quit"));
  EXPECT_EQ(WindowRow(o, 16), std::string(78, ' '));
}

TEST_F(HeadlessEditorTest, TheEditorsOwnSearchRefusesEdit) {
  Cards({"london calling\r"});
  Outcome o = Run(kOpen + "Slondon\rE" + kEditorSearch + "london\rE");
  EXPECT_EQ(DumpRow(o.screen, 22),
            Padded("You are already editing one record and cannot edit another "));
  EXPECT_EQ(DumpRow(o.screen, 23), Padded("Press <enter> to continue "));
}

TEST_F(HeadlessEditorTest, TheSearchGoesOnWithItsOwnKeyAfterTheEditorsSearch) {
  Cards({"cat one\r", "dog two\r", "cat three\r", "dog four\r"});
  // Edit the first cat; in the editor search for dog and quit at its first
  // hit, Esc at its key prompt; Abort, and the search for cat goes on.
  Outcome o = Run(kOpen + "Scat\rE" + kEditorSearch + "dog\rQ\x1b" + kAbort + "S");
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Searching P[CARDS.fic]        Record # 3"));
  EXPECT_EQ(WindowRow(o, 15), Padded("cat three").substr(0, 78));
  EXPECT_EQ(DumpRow(o.screen, 22),
            Padded("Search  Edit  Forward  Backward  Goto  Print  Write  Quit"));
}

// The editor's Search puts row 2 back whole, a UTF-8 file name with it.
TEST_F(HeadlessEditorTest, TheEditorsSearchPutsBackAUtf8NameOnItsRow) {
  WriteFile("Łódź.fic", CardFileBytes("Łódź.fic", kLength, {"one\r"}));
  Outcome o = Run(" FOŁódź\r\rYMA" + kEditorSearch + "\x1b");
  // Ł, ó and ź take two bytes each.
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Adding Record # 2 in P[Łódź.fic]") + "   ");
}

TEST_F(HeadlessEditorTest, AbortInAddLeavesTheWindowEmpty) {
  Cards({"one\r"});
  Outcome o = Run(kOpen + "MAdropped text" + kAbort);
  EXPECT_EQ(Records(), 1u);
  EXPECT_EQ(WindowRow(o, 0), std::string(78, ' '));
}

TEST_F(HeadlessEditorTest, RecordsPassedThroughAreLeftAsStored) {
  // Neither has a line end the editor would write; the third is changed.
  Cards({"no line end", "a\ttab", "three\r"});
  const std::string before = ReadFile("CARDS.fic");
  Run(kOpen + "ME1\r" + kCtrlPgDn + kCtrlPgDn + "T" + kEnd);
  const std::string after = ReadFile("CARDS.fic");
  EXPECT_EQ(after.substr(0, 256 + 2 * kLength), before.substr(0, 256 + 2 * kLength));
  EXPECT_EQ(Stored(3), "Three\r");
}

TEST_F(HeadlessEditorTest, AHangUpWhileEditingSavesTheTextBesideTheCardFile) {
  const struct {
    const char* name;
    std::string keys;
    int signo;
    const char* message;
    const char* saved;
  } cases[] = {
      {"Add, a hang-up", "MArescued words\rand more", SIGHUP,
       "fich: the text being edited (record 3 of CARDS.fic) was not stored; it is saved in "
       "CARDS-rescue-1.txt\n",
       "rescued words\nand more\n"},
      {"Edit, a termination signal", "ME2\rT", SIGTERM,
       "fich: the text being edited (record 2 of CARDS.fic) was not stored; it is saved in "
       "CARDS-rescue-1.txt\n",
       "Two\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Cards({"one\r", "two\r"});
    // Each run opens the pair afresh and builds its index.
    unlink((dir_ + "/CARDS.map").c_str());
    unlink((dir_ + "/CARDS-rescue-1.txt").c_str());
    const std::string before = ReadFile("CARDS.fic");
    int input;
    const pid_t pid = Start({}, {}, &input);
    const std::string keys = kOpen + c.keys;
    ASSERT_EQ(write(input, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    ASSERT_TRUE(WaitUntilWaitingForKey(pid));
    kill(pid, c.signo);
    Outcome o = Finish(pid);
    close(input);
    EXPECT_EQ(o.status, 128 + c.signo);
    EXPECT_EQ(o.errors, c.message);
    EXPECT_EQ(ReadFile("CARDS-rescue-1.txt"), c.saved);
    EXPECT_EQ(ReadFile("CARDS.fic"), before);
  }
}

}  // namespace
