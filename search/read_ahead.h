// Worker threads that read a large map ahead of the search, run by run,
// and sift each sector's candidates down to the records worth trying.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "console/devices.h"
#include "search/search.h"
#include "search/search_state.h"
#include "storage/storage_state.h"

namespace fich {

struct Session;

// Maps with at least this many sectors to search are read ahead.
constexpr int32_t kReadAheadSectors = 1024;
// The worker threads at most: one fewer than the processors when there
// are fewer, and one for every kRunsPerWorker runs (rounded up): a thread
// costs about as much to start and join as sifting a few runs, and may be
// slow to get a processor.
constexpr int kReadAheadWorkers = 8;
constexpr int kRunsPerWorker = 16;
// How many runs the workers may hold done ahead of the one the search is
// at, for each thread that sifts (the workers and the search's own): what
// they hold is bounded by it.
constexpr int kRunsAheadPerSifter = 8;

// What the workers learnt of one run of map sectors. Bit j of a sector's
// masks stands for its record j (0 to 15 from the sector's first). Left
// uninitialised until a sift writes it, and only what it wrote is read.
struct RunSift {
  // The run could not be read whole: nothing else here holds, and the run
  // is searched as without workers.
  bool failed;
  // By sector of the run: the records that may hold the key (records 1 to
  // the last only), and of those, the ones that matched it or could not be
  // read (to be tried again, so that the failure is reported).
  uint16_t candidates[kRunSectors];
  uint16_t matches[kRunSectors];
};

// Reads map sectors 1 to `lastSector` of a slot's index and sifts records
// 1 to `count` with the search key, in runs of kRunSectors sectors (run 0
// starts at sector 1), on worker threads and on the search's own thread
// while it waits for a run, the map's candidates as `plan` gives them. The
// key, its plan and the file's layout are copied when it is made; the file
// services' ReadAt is the only call the workers make. The workers are
// started through the session's threads (plain threads without them), away
// from the search's processor. Destroying it stops the workers and joins
// them.
class ReadAhead {
 public:
  ReadAhead(const Session& s, int slot, const CandidatePlan& plan, int32_t lastSector,
            int32_t count);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The sift of `run`, which is the run after the one released last (0 at
  // first), or null when it was not done within about `wait`. Valid until
  // Release.
  const RunSift* Take(int64_t run, std::chrono::milliseconds wait);
  // Gives the run Take gave back to the workers.
  void Release(int64_t run);

 private:
  // One place of the ring of runs done ahead.
  struct Place {
    // The run whose sift is here, once done: set under the lock, and read
    // without it by the search while it waits.
    std::atomic<int64_t> run = -1;
    RunSift* sift = nullptr;  // in sifts_
  };

  // Under the lock: whether a run may be taken (one is left, the ring has
  // room, and no stop was asked).
  bool CanTake() const {
    return !stop_ && nextRun_ < runCount_ && nextRun_ < released_ + ringSize_;
  }
  // Starts worker `sifter`; null when the system gave no thread.
  std::unique_ptr<WorkThread> StartWorker(int sifter);
  // A worker thread: takes the next run while the ring has room, until
  // none is left or a stop is asked.
  void Work(int sifter);
  // The place of the ring for `run`.
  Place& PlaceOf(int64_t run) { return ring_[static_cast<size_t>(run % ringSize_)]; }
  // Sifts `run` into its place of the ring with the buffers of `sifter`
  // (0: the search's thread) and marks it done.
  void SiftRun(int64_t run, int sifter);
  // Reads run `run` and sifts it into `out`.
  void Sift(int64_t run, int sifter, RunSift& out);

  FileServices& files_;
  Threads plainThreads_;  // when the session has no threads of its own
  Threads& threads_;
  int searchProcessor_;  // where the search's thread ran when it began
  FileSlot file_;
  SearchState key_;
  CandidatePlan plan_;
  int32_t lastSector_;
  int32_t count_;
  int64_t runCount_;
  int workerCount_;
  int64_t ringSize_;
  std::unique_ptr<Place[]> ring_;
  // The places' sifts, apart and not cleared: the search's thread would
  // otherwise write every page of them first.
  std::unique_ptr<RunSift[]> sifts_;
  // The sifters' run buffers, one after the other, and each one's record
  // with the record's folded text.
  std::unique_ptr<uint8_t[]> runBuffers_;
  std::vector<std::vector<char>> recordBuffers_;
  std::vector<std::vector<char>> foldBuffers_;
  std::mutex mutex_;
  std::condition_variable roomOrStop_;  // for the workers
  std::condition_variable done_;        // for the search
  int64_t nextRun_ = 0;                 // the next run to take
  int64_t released_ = 0;                // the runs before it are released
  std::atomic<bool> stop_ = false;
  // Joined when they are destroyed.
  std::vector<std::unique_ptr<WorkThread>> workers_;
};

// Whether the slot's map is to be read ahead: a map of at least
// kReadAheadSectors sectors to search, and file services that offer ReadAt
// (a read of no bytes tells).
bool ReadAheadFits(Session& s, int slot, int32_t lastSector);

}  // namespace fich
