// Measures a search over a large indexed card file: building it record by
// record, then finding a rare key and a common one. The map decides for 16
// records per sector read, so a rare key reads few records.
// Run: fich_search_bench [folder] [records]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_session.h"
#include "search/search.h"
#include "storage/record_access.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Sets the key and its trigrams as the key prompt would.
void SetKey(fich::Session& s, const char* key) {
  std::snprintf(s.search.searchKey, sizeof s.search.searchKey, "%s", key);
  fich::ParseSearchKey(s);
  fich::HashKeyTrigrams(s);
}

}  // namespace

int Run(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : ".";
  int records = argc > 2 ? std::atoi(argv[2]) : 100000;
  // Every hit's browse menu is answered with Search (continue).
  fich::bench::BenchSession bench(folder, std::string(3 * static_cast<size_t>(records) + 16, 'S'));
  if (!bench.CreateCardFile(128)) return 1;
  fich::Session& s = bench.session;
  fich::FileSlot& f = s.storage.slots[0];
  fich::testing::ScriptedKeys& keys = bench.keys;

  static const char* const kWords[] = {"london",  "paris",  "smith",   "jones", "letter",
                                       "invoice", "garden", "meeting", "river", "north"};
  Clock::time_point start = Clock::now();
  for (int n = 1; n <= records; ++n) {
    fich::ClearBuffer(128, s.storage.recordBuffer);
    std::snprintf(s.storage.recordBuffer, 128, "card %d: %s %s %s%s", n, kWords[n % 10],
                  kWords[(n / 10) % 10], kWords[(n / 100) % 10], n % 10000 == 7 ? " zebra" : "");
    f.currentRecord = n;
    fich::WriteRecord(s, 0);
    fich::UpdateRecordMap(s, 0, n);
  }
  fich::CommitSlotWrites(s, 0);
  double build = Seconds(Clock::now() - start);
  std::printf("built %d records of 128 bytes in %.2f s (%.1f us per record)\n", records, build,
              build * 1e6 / records);
  fich::OpenIndexFile(s, fich::IndexOpen::kOpen, 0);

  for (const char* key : {"zebra", "london&paris", "card"}) {
    SetKey(s, key);
    size_t before = keys.remaining();
    start = Clock::now();
    fich::SearchFile(s, 0);
    double took = Seconds(Clock::now() - start);
    std::printf("key %-14s %7zu hits in %.3f s\n", key, before - keys.remaining(), took);
  }
  fich::CloseSlotFiles(s, 0);
  return 0;
}

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const fich::testing::ProgramEnded& ended) {
    std::fprintf(stderr, "the bench ran out of keys; the screen:\n%s", ended.screen.c_str());
    return 1;
  }
}
