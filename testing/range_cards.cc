/*
 * Makes numbered card texts, and checks that a command given certain keys leaves everything as it
 * was. The check opens a card file in a fresh session, notes the file, its map and the write
 * count, runs the command and compares.
 */
#include "testing/range_cards.h"

#include "shell/start_up.h"
#include "testing/card_files.h"
#include "testing/doubles.h"

namespace fich::testing {

std::string RangeText(int n) {
  static const char* const words[] = {"apple", "birch", "cedar", "daisy", "elder",
                                      "fern",  "gorse", "hazel", "iris",  "juniper"};
  // The words repeat after ten records: record 12 is "card 12 of the birch" and a carriage return.
  return "card " + std::to_string(n) + " of the " + words[(n - 1) % 10] + "\r";
}

std::vector<std::string> RangeTexts(int count) {
  std::vector<std::string> texts;
  for (int n = 1; n <= count; ++n) texts.push_back(RangeText(n));
  return texts;
}

void ExpectRangeCommandChangesNothing(const std::string& keys, void (*command)(Session&, int),
                                      int length) {
  TestSession fresh;
  InitialiseState(fresh.session);
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(fresh.session, 0, "CARDS.fic", length, RangeTexts(6)));
  const std::string source = fresh.files.FileContents("CARDS.fic");
  const std::string index = fresh.files.FileContents("CARDS.map");
  // Taken after the file is opened, since storing the records writes too. The count also catches a
  // write that puts back the same bytes.
  const int writes = fresh.files.Calls(FileOp::kWrite);
  fresh.RunReadingEveryKey(keys, [command](Session& x) { command(x, 0); });
  EXPECT_EQ(fresh.files.FileContents("CARDS.fic"), source);
  EXPECT_EQ(fresh.files.FileContents("CARDS.map"), index);
  EXPECT_EQ(fresh.files.Calls(FileOp::kWrite), writes);
  EXPECT_EQ(fresh.printer.printed(0), "");
}

std::vector<std::string> RowTwoWaits(const TestSession& t) {
  const std::string wait = "Press <enter> to continue ";
  std::vector<std::string> waits;
  for (const std::string& screen : t.keys.screens()) {
    // Screens without the wait text in row 2 are left out, so the result can be shorter than the
    // list of screens.
    const std::string row = DumpRow(screen, 2);
    if (row.find(wait) != std::string::npos) waits.push_back(row);
  }
  return waits;
}

}  // namespace fich::testing
