// Writes the data the comparison run searches: a card file BENCH.fic with
// its index BENCH.map (built through the program's own record access, as
// the editor leaves records), the same cards one per line in cards.txt for
// the other tools, and optionally a large text file NOTES.TXT of the cards
// again, one paragraph each.
//
// The cards and their rare terms are those of bench/bench_cards.h. With
// --utf8 the cards are Utf8Card's and BENCH.fic is a UTF-8 card file: the
// mark in byte 24 of both headers, its map folded as a UTF-8 file's.
//
// Usage: fich_bench_data [--utf8] FOLDER COUNT [TEXT_MEGABYTES]
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_cards.h"
#include "bench/bench_session.h"
#include "storage/record_access.h"
#include "testing/card_builder.h"

using fich::bench::Card;
using fich::bench::kRecordLength;
using fich::bench::kUtf8RecordLength;
using fich::bench::Line;
using fich::bench::Utf8Card;

namespace {

// Where a card file's headers mark it UTF-8.
constexpr long kEncodingMarkAt = 24;

// Writes the UTF-8 mark into byte 24 of the file `name`.
bool MarkUtf8(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "r+b");
  if (f == nullptr) return false;
  const bool marked = std::fseek(f, kEncodingMarkAt, SEEK_SET) == 0 &&
                      std::fputc(static_cast<char>(fich::TextEncoding::kUtf8), f) != EOF;
  return std::fclose(f) == 0 && marked;
}

}  // namespace

int main(int argc, char** argv) {
  const bool utf8 = argc > 1 && std::strcmp(argv[1], "--utf8") == 0;
  if (utf8) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fputs("Usage: fich_bench_data [--utf8] FOLDER COUNT [TEXT_MEGABYTES]\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  const int64_t count = std::atoll(argv[2]);
  const int64_t textBytes = (argc > 3 ? std::atoll(argv[3]) : 0) * 1000000;

  fich::bench::BenchSession bench(folder, "");
  const size_t recordLength = utf8 ? kUtf8RecordLength : kRecordLength;
  if (!bench.CreateCardFile(static_cast<int>(recordLength))) return 1;
  fich::Session& s = bench.session;
  if (utf8) s.storage.slots[0].encoding = fich::TextEncoding::kUtf8;
  FILE* lines = std::fopen((folder + "/cards.txt").c_str(), "w");
  if (lines == nullptr) {
    std::fprintf(stderr, "fich_bench_data: cannot write %s/cards.txt\n", folder.c_str());
    return 1;
  }
  for (int64_t n = 1; n <= count; ++n) {
    const std::string card = utf8 ? Utf8Card(n) : Card(n);
    if (card.size() >= recordLength) {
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
  if (utf8 && (!MarkUtf8(folder + "/BENCH.fic") || !MarkUtf8(folder + "/BENCH.map"))) {
    std::fprintf(stderr, "fich_bench_data: cannot mark BENCH.fic UTF-8 in %s\n", folder.c_str());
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
      const std::string line = Line(utf8 ? Utf8Card(n) : Card(n)) + "\r\n";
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
