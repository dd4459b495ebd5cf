// Files, Open as a new user meets it: the fich program run with keys on
// standard input in a fresh folder, its card files read back from disk.
#include <gtest/gtest.h>

#include <string>

#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::DumpRow;
using fich::testing::Outcome;
using fich::testing::Padded;

// The header fields a new card file CARDS.fic of 256-byte records and the
// default margin carries, on `size` zero bytes.
std::string NewCardHeader(size_t size, const std::string& magic) {
  std::string h(size, '\0');
  h.replace(0, 16, magic);
  h.replace(20, 4, "Text");
  h.replace(30, 5, "  256");
  h[50] = 'M';
  h[52] = 76;
  h.replace(80, 9, "CARDS.fic");
  return h;
}

using OpenEndToEndTest = fich::testing::ProgramTest;

TEST_F(OpenEndToEndTest, ANewCardFileIsBuiltAndOpenedAgain) {
  // Banner, Files, Open, the name, build it, 256 characters, the default
  // margin; then the input ends, which keeps the screen.
  Outcome built = Run(" FOCARDS\ry256\r\r");
  EXPECT_EQ(built.status, 2);
  EXPECT_EQ(DumpRow(built.screen, 0), Padded("Files:  P[CARDS.fic]"));
  EXPECT_EQ(ReadFile("CARDS.fic"), NewCardHeader(256, "Fich Source V1.0"));
  EXPECT_EQ(ReadFile("CARDS.map"), NewCardHeader(512, "Fich Index  V1.0"));

  // A second run opens it without a question: were one asked, the Y of
  // the Exit menu would answer it and the run would not end with 0.
  Outcome reopened = Run(" FOCARDS\rEY");
  EXPECT_EQ(reopened.status, 0);
  EXPECT_EQ(reopened.errors, "");
  EXPECT_EQ(ReadFile("CARDS.fic"), NewCardHeader(256, "Fich Source V1.0"));
  EXPECT_EQ(ReadFile("CARDS.map"), NewCardHeader(512, "Fich Index  V1.0"));

  Outcome shown = Run(" FOCARDS\r");
  EXPECT_EQ(DumpRow(shown.screen, 0), Padded("Files:  P[CARDS.fic]"));
  EXPECT_EQ(DumpRow(shown.screen, 1), Padded("Search  Window  Modify  Files  Print  Exit"));
}

TEST_F(OpenEndToEndTest, DecliningTheBuildLeavesNothingOnDisk) {
  Outcome o = Run(" FOCARDS\rnEY");
  EXPECT_EQ(o.status, 0);
  EXPECT_FALSE(Exists("CARDS.fic"));
  EXPECT_FALSE(Exists("CARDS.map"));
}

}  // namespace
