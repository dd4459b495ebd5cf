// Writes the data the comparison run searches: a card file BENCH.fic with
// its index BENCH.map (built through the program's own record access, as
// the editor leaves records), the same cards one per line in cards.txt for
// the other tools, and optionally a large text file NOTES.TXT of the cards
// again, one paragraph each.
//
// The cards and their rare terms are those of bench/bench_cards.h.
//
// Usage: fich_bench_data FOLDER COUNT [TEXT_MEGABYTES]
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/bench_cards.h"
#include "bench/bench_session.h"
#include "storage/record_access.h"
#include "testing/card_builder.h"

using fich::bench::Card;
using fich::bench::kRecordLength;
using fich::bench::Line;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("Usage: fich_bench_data FOLDER COUNT [TEXT_MEGABYTES]\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  const int64_t count = std::atoll(argv[2]);
  const int64_t textBytes = (argc > 3 ? std::atoll(argv[3]) : 0) * 1000000;

  fich::bench::BenchSession bench(folder, "");
  if (!bench.CreateCardFile(kRecordLength)) return 1;
  fich::Session& s = bench.session;
  FILE* lines = std::fopen((folder + "/cards.txt").c_str(), "w");
  if (lines == nullptr) {
    std::fprintf(stderr, "fich_bench_data: cannot write %s/cards.txt\n", folder.c_str());
    return 1;
  }
  for (int64_t n = 1; n <= count; ++n) {
    const std::string card = Card(n);
    if (card.size() >= kRecordLength) {
      std::fprintf(stderr, "fich_bench_data: card %lld is too long\n", static_cast<long long>(n));
      return 1;
    }
    if (!fich::testing::PutCardRecord(s, 0, static_cast<int32_t>(n), card)) {
      std::fprintf(stderr, "fich_bench_data: cannot write record %lld\n",
                   static_cast<long long>(n));
      return 1;
    }
    std::fprintf(lines, "%s\n", Line(card).c_str());
  }
  const bool committed = fich::CommitSlotWrites(s, 0) == 1;
  fich::CloseSlotFiles(s, 0);
  if (std::fclose(lines) != 0 || !committed) {
    std::fprintf(stderr, "fich_bench_data: cannot put the data on disk in %s\n", folder.c_str());
    return 1;
  }

  if (textBytes > 0) {
    // The text file: the cards again as paragraphs ending CR LF.
    FILE* text = std::fopen((folder + "/NOTES.TXT").c_str(), "w");
    if (text == nullptr) {
      std::fprintf(stderr, "fich_bench_data: cannot write %s/NOTES.TXT\n", folder.c_str());
      return 1;
    }
    int64_t written = 0;
    for (int64_t n = 1; written < textBytes; ++n) {
      const std::string line = Line(Card(n)) + "\r\n";
      std::fwrite(line.data(), 1, line.size(), text);
      written += static_cast<int64_t>(line.size());
    }
    if (std::fclose(text) != 0) {
      std::fprintf(stderr, "fich_bench_data: cannot write %s/NOTES.TXT\n", folder.c_str());
      return 1;
    }
  }
  return 0;
}
