// Print, Print and Modify, Delete as a new user meets them: the fich
// program run headless on a card file the test writes, with what is
// printed collected in a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/card_files.h"
#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::CardFileBytes;
using fich::testing::DumpRow;
using fich::testing::Outcome;
using fich::testing::Padded;

constexpr int kLength = 64;

// Record n of the card file: a line with a word of its own.
std::string Text(int n) {
  static const char* const words[] = {"apple", "birch", "cedar", "daisy", "elder",
                                      "fern",  "gorse", "hazel", "iris",  "juniper"};
  return "card " + std::to_string(n) + " of the " + words[n - 1] + "\r";
}

class RangeEndToEndTest : public fich::testing::ProgramTest {
 protected:
  // CARDS.fic with ten records and no index yet.
  void SetUp() override {
    ProgramTest::SetUp();
    std::vector<std::string> records;
    for (int n = 1; n <= 10; ++n) records.push_back(Text(n));
    WriteFile("CARDS.fic", CardFileBytes("CARDS.fic", kLength, records));
  }

  std::string Stored(int n) const {
    return ReadFile("CARDS.fic").substr(256 + (n - 1) * kLength, kLength);
  }
};

// The banner; Files, Open, the name; Enter after the missing index is
// reported, Y builds it.
const std::string kOpenCards = " FOCARDS\r\rY";

TEST_F(RangeEndToEndTest, DeletedRecordsKeepTheirPlaceAndAreNoLongerFound) {
  // Modify (the one file is taken at once), Delete, 3 to 5; Esc back to
  // the main bar; Search "card", which every record held, and on twice.
  Outcome o = Run(kOpenCards + "MD3\r5\r\x1b" + "Scard\rSS");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
  EXPECT_EQ(ReadFile("CARDS.fic").size(), 256u + 10 * kLength);
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Stored(n), n >= 3 && n <= 5 ? std::string(kLength, '\0')
                                          : Text(n) + std::string(kLength - Text(n).size(), '\0'));
  }
  // The third hit is record 6: 3 to 5 are out of the index.
  EXPECT_EQ(DumpRow(o.screen, 2), Padded("Searching P[CARDS.fic]        Record # 6"));
  const char* window[] = {"Record # 1", "card 1 of the apple", "",
                          "Record # 2", "card 2 of the birch", "",
                          "Record # 6", "card 6 of the fern",  ""};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(DumpRow(o.screen, 12 + i), "\u2551" + Padded(window[i]).substr(0, 78) + "\u2551")
        << 12 + i;
  }

  // A word of a deleted record alone finds nothing, in the next run too:
  // the key is asked again over an empty window, its frame single again.
  o = Run(" FOCARDS\rScedar\r");
  EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
  EXPECT_EQ(DumpRow(o.screen, 1), Padded("Enter Key:  "));
  for (int row = 4; row <= 20; ++row) {
    EXPECT_EQ(DumpRow(o.screen, row), "\u2502" + std::string(78, ' ') + "\u2502") << row;
  }
}

TEST_F(RangeEndToEndTest, PrintingARangeSendsEachRecordToThePrinter) {
  // Print, Print (the one file is taken at once), 2 to a record past the
  // end: 2 to 10; the input then ends on the main bar, which ends the job.
  Outcome o = Run(kOpenCards + "PP2\r99\r");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.errors, "fich: keyboard input ended\n");
  // The start layout: six lines of top margin, then each record's line and
  // the empty line its closing return gives.
  std::string printed(6, '\n');
  for (int n = 2; n <= 10; ++n) printed += Text(n).substr(0, Text(n).size() - 1) + "\n\n";
  EXPECT_EQ(ReadFile("printer.txt"), printed);
  EXPECT_EQ(DumpRow(o.screen, 1), Padded("Search  Window  Modify  Files  Print  Exit"));
}

}  // namespace
