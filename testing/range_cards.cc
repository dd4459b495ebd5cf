#include "testing/range_cards.h"

#include "testing/doubles.h"

namespace fich::testing {

std::string RangeText(int n) {
  static const char* const words[] = {"apple", "birch", "cedar", "daisy", "elder",
                                      "fern",  "gorse", "hazel", "iris",  "juniper"};
  return "card " + std::to_string(n) + " of the " + words[(n - 1) % 10] + "\r";
}

std::vector<std::string> RangeTexts(int count) {
  std::vector<std::string> texts;
  for (int n = 1; n <= count; ++n) texts.push_back(RangeText(n));
  return texts;
}

std::vector<std::string> RowTwoWaits(const TestSession& t) {
  const std::string wait = "Press <enter> to continue ";
  std::vector<std::string> waits;
  for (const std::string& screen : t.keys.screens()) {
    const std::string row = DumpRow(screen, 2);
    if (row.find(wait) != std::string::npos) waits.push_back(row);
  }
  return waits;
}

}  // namespace fich::testing
