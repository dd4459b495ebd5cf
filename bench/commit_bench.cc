// Measures what putting writes on disk costs: once per command (what Fich
// does) against once per record. Run: fich_commit_bench [folder] [records]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_session.h"
#include "storage/record_access.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : ".";
  int records = argc > 2 ? std::atoi(argv[2]) : 200;
  fich::bench::BenchSession bench(folder, "");
  if (!bench.CreateCardFile(256)) return 1;
  fich::Session& s = bench.session;
  fich::FileSlot& f = s.storage.slots[0];

  // Both passes write records 1 to `records`, so the second stores over what the first left in the
  // same file.
  for (int perRecord = 0; perRecord < 2; ++perRecord) {
    Clock::duration writing{};
    Clock::duration syncing{};
    for (int n = 1; n <= records; ++n) {
      fich::ClearBuffer(256, s.storage.recordBuffer);
      std::snprintf(s.storage.recordBuffer, 256, "record %d of the commit bench", n);
      // WriteRecord is handed just the slot, so the record number and the text must be in the slot
      // and the buffer before it is called.
      f.currentRecord = n;
      Clock::time_point start = Clock::now();
      fich::WriteRecord(s, 0);
      fich::UpdateRecordMap(s, 0, n);
      Clock::time_point written = Clock::now();
      writing += written - start;
      // With 200 records the first pass commits once, at n = 200, and the second commits 200
      // times.
      if (perRecord || n == records) {
        fich::CommitSlotWrites(s, 0);
        // Counted from `written`, so the commit's time stays out of the write total.
        syncing += Clock::now() - written;
      }
    }
    std::printf("%-22s %6d records: writes %8.3f ms, syncs %8.3f ms (%.3f ms per record)\n",
                perRecord ? "sync after each record" : "sync once per command", records,
                Millis(writing), Millis(syncing), Millis(syncing) / records);
  }
  fich::CloseSlotFiles(s, 0);
  return 0;
}
