// Measures what the rollback journal costs: Edit's store of a changed
// record (its write, map update and commit) and a Move of 10,000 records
// within a file, each with its journal and without one. Run:
// fich_journal_bench [folder] [stores] [moved records]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_session.h"
#include "storage/copy_runs.h"
#include "storage/journal.h"
#include "storage/record_access.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The median of `times`, in ms.
double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? 0 : times[times.size() / 2];
}

// Fills slot 0 with `count` records, put on disk.
void FillRecords(fich::Session& s, int count) {
  for (int n = 1; n <= count; ++n) {
    fich::ClearBuffer(256, s.storage.recordBuffer);
    std::snprintf(s.storage.recordBuffer, 256, "record %d of the journal bench, moved or edited",
                  n);
    s.storage.slots[0].currentRecord = n;
    fich::WriteRecord(s, 0);
    fich::UpdateRecordMap(s, 0, n);
  }
  fich::CommitSlotWrites(s, 0);
}

// Stores changed record n of slot 0 as Edit does, under a journal unless
// the session has none; false when a step failed.
bool StoreEdited(fich::Session& s, int n) {
  fich::FileSlot& f = s.storage.slots[0];
  f.currentRecord = n;
  char old[256];
  fich::ReadRecord(s, 0);
  std::memcpy(old, s.storage.recordBuffer, 256);
  std::snprintf(s.storage.recordBuffer, 256, "record %d as edited, another text", n);
  if (fich::BeginJournal(s, 0, n, n) == 0) return false;
  const bool stored = fich::WriteRecord(s, 0, old) == 1 && fich::UpdateRecordMap(s, 0, n) == 1 &&
                      fich::CommitSlotWrites(s, 0) == 1;
  return fich::EndJournal(s, 0) == 1 && stored;
}

// Removes the bench's card file from `folder`, for the next round.
void RemoveCardFile(const std::string& folder) {
  for (const char* name : {"/BENCH.fic", "/BENCH.map", "/BENCH.jnl"}) {
    std::remove((folder + name).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const int stores = argc > 2 ? std::atoi(argv[2]) : 200;
  const int moved = argc > 3 ? std::atoi(argv[3]) : 10000;
  RemoveCardFile(folder);
  for (const bool journal : {true, false}) {
    const char* how = journal ? "with the journal" : "without it";
    {
      fich::bench::BenchSession bench(folder, "");
      if (!bench.CreateCardFile(256)) return 1;
      fich::Session& s = bench.session;
      s.storage.journalOff = !journal;
      FillRecords(s, 100);
      std::vector<double> times;
      for (int k = 0; k < stores; ++k) {
        const Clock::time_point start = Clock::now();
        if (!StoreEdited(s, 1 + k % 100)) return 1;
        times.push_back(Millis(Clock::now() - start));
      }
      std::printf("Edit's store, %-17s %5d stores: median %7.3f ms\n", how, stores, Median(times));
      fich::CloseSlotFiles(s, 0);
      RemoveCardFile(folder);
    }
    {
      fich::bench::BenchSession bench(folder, "");
      if (!bench.CreateCardFile(256)) return 1;
      fich::Session& s = bench.session;
      s.storage.journalOff = !journal;
      FillRecords(s, moved);
      // Records 1 to `moved` to the end of the file, their slots emptied.
      s.storage.rangeFrom = 1;
      s.storage.rangeTo = moved;
      s.storage.rangeAt = moved + 1;
      const Clock::time_point start = Clock::now();
      fich::CopyRange(s, fich::Transfer{0, 0, true, true});
      std::printf("Move, %-17s %5d records: %9.1f ms\n", how, moved, Millis(Clock::now() - start));
      fich::CloseSlotFiles(s, 0);
      RemoveCardFile(folder);
    }
  }
  return 0;
}
