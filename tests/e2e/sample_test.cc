// The sample card file that `make run` starts with: built by its tool from
// the cards in the source tree, it opens without a question and a search
// finds its cards at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::DumpRow;
using fich::testing::Outcome;
using fich::testing::Padded;

using SampleCardFileTest = fich::testing::ProgramTest;

TEST_F(SampleCardFileTest, OpensIndexedAndFindsItsCards) {
  const std::string build =
      std::string(FICH_SAMPLE_TOOL) + " '" + FICH_SOURCE_DIR + "/sample/cards.txt' '" + dir_ + "'";
  ASSERT_EQ(std::system(build.c_str()), 0);
  ASSERT_TRUE(Exists("SAMPLE.fic"));
  ASSERT_TRUE(Exists("SAMPLE.map"));
  // Files, Open, the name; Search with a key of one card's text.
  Outcome o = Run(" FOSAMPLE\rSpesto\r");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(DumpRow(o.screen, 0), Padded("Files:  P[SAMPLE.fic]"));
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Searching P[SAMPLE.fic]       Record # 1"));
  EXPECT_EQ(DumpRow(o.screen, 16),
            "\u2551" + Padded("Basil (Ocimum basilicum)").substr(0, 78) + "\u2551");
  // The paragraph's lines are wrapped ones: its words stay apart when the
  // editor refills it at another margin.
  const std::string card = ReadFile("SAMPLE.fic").substr(256, 256);
  EXPECT_EQ(card.substr(0, card.find('\0')),
            "Basil (Ocimum basilicum)\r"
            "Annual herb of the mint family, grown in warm sun. Leaves sweet and \n"
            "peppery; tear them rather than cut. Classic in pesto with pine nuts, \n"
            "garlic and olive oil, and with tomatoes. Add at the end of cooking.\r");
  // A key in the last card and in no other: the search skips to it.
  Outcome last = Run(" FOSAMPLE\rSice cubes\r");
  EXPECT_EQ(DumpRow(last.screen, 2), Padded("Searching P[SAMPLE.fic]       Record # 34"));
}

}  // namespace
