// Runs the fich program headless on a card file or a text file the test
// writes itself: the user opens it, answers the index question, searches a
// key and browses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testing/card_files.h"
#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::CardFileBytes;
using fich::testing::DumpRow;
using fich::testing::Outcome;
using fich::testing::Padded;

using HeadlessSearchTest = fich::testing::ProgramTest;

TEST_F(HeadlessSearchTest, OpenIndexSearchAndBrowse) {
  WriteFile("CARDS.fic", CardFileBytes("CARDS.fic", 128,
                                       {"Dear Sir,\rgreetings from London\r", "nothing here",
                                        "LONDON calling"}));
  // The banner; Files, Open, the name; Enter after the missing index is
  // reported, Y builds it; Search, the key; the first hit, then Search on
  // to the second.
  Outcome o = Run(" FOCARDS\r\rYSlondon\rS");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
  EXPECT_EQ(ReadFile("CARDS.map").size(), 1024u);
  EXPECT_EQ(DumpRow(o.screen, 0), Padded("Files:  P[CARDS.fic]"));
  EXPECT_EQ(DumpRow(o.screen, 1), Padded("Enter Key:  london"));
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Searching P[CARDS.fic]        Record # 3"));
  // Both hits in the window, scrolling up from its bottom row; the frame is
  // double while the file is searched.
  const char* window[] = {"Record # 1", "Dear Sir,",  "greetings from London",
                          "",           "Record # 3", "LONDON calling"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(DumpRow(o.screen, 15 + i), "\u2551" + Padded(window[i]).substr(0, 78) + "\u2551")
        << 15 + i;
  }
  EXPECT_EQ(DumpRow(o.screen, 22),
            Padded("Search  Edit  Forward  Backward  Goto  Print  Write  Quit"));
  EXPECT_EQ(DumpRow(o.screen, 23), Padded("Continue search "));
}

TEST_F(HeadlessSearchTest, TextFileParagraphsWithAndWithoutIndex) {
  // Paragraphs end with CR LF; the first one comes before any end-of-block
  // character, the last one is the file's partial third block.
  std::string text = "key zero first\r\nnothing here\r\nthe key two\r\n";
  text += std::string(300 - text.size(), 'z') + "\r\nmid key three\r\n";
  text += std::string(200, 'y') + "\r\nlast KEY four";
  // Each hit scrolls in below the one before: its LF opens a line, its CR
  // ends one.
  const char* window[] = {"key zero first", "", "", "the key two",  "", "",
                          "mid key three",  "", "", "last KEY four"};
  for (const char* index : {"Y", "N"}) {
    SCOPED_TRACE(index);
    WriteFile("NOTES.TXT", text);
    std::remove((dir_ + "/NOTES.map").c_str());
    // Files, Open, the name; Enter after the missing index; the index
    // question, ASCII, the default end of block (Enter); Search, the key,
    // then Search on past three hits to the fourth.
    Outcome o = Run(std::string(" FONOTES.TXT\r\r") + index + "1\rSkey\rSSS");
    EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
    EXPECT_EQ(Exists("NOTES.map"), *index == 'Y');
    EXPECT_EQ(DumpRow(o.screen, 2), Padded("Searching P[NOTES.TXT]        Record # 3"));
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(DumpRow(o.screen, 11 + i), "\u2551" + Padded(window[i]).substr(0, 78) + "\u2551")
          << 11 + i;
    }
    EXPECT_EQ(DumpRow(o.screen, 10), "\u2551" + std::string(78, ' ') + "\u2551");
    EXPECT_EQ(DumpRow(o.screen, 22),
              Padded("Search  Edit  Forward  Backward  Goto  Print  Write  Quit"));
  }
}

}  // namespace
