#include "search/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "search/search.h"
#include "session.h"
#include "storage/card_format.h"
#include "storage/record_access.h"

namespace fich {
namespace {

// How often the search yields its processor, waiting for a run, before it
// sleeps until the run is done.
constexpr int kYieldsBeforeWait = 200;

}  // namespace

ReadAhead::ReadAhead(const Session& s, int slot, const CandidatePlan& plan, int32_t lastSector,
                     int32_t count)
    : files_(*s.dev.files),
      threads_(s.dev.threads != nullptr ? *s.dev.threads : plainThreads_),
      searchProcessor_(threads_.CurrentProcessor()),
      file_(s.storage.slots[slot]),
      plan_(plan),
      lastSector_(lastSector),
      count_(count),
      runCount_((static_cast<int64_t>(lastSector) + kRunSectors - 1) / kRunSectors) {
  const SearchState& q = s.search;
  std::memcpy(key_.keyTerms, q.keyTerms, sizeof key_.keyTerms);
  std::memcpy(key_.termLast, q.termLast, sizeof key_.termLast);
  std::memcpy(key_.keyTrigrams, q.keyTrigrams, sizeof key_.keyTrigrams);
  key_.groupLast = q.groupLast;
  key_.browseMode = q.browseMode;
  const int processors = threads_.ProcessorCount();
  const int64_t others = processors > 1 ? static_cast<int64_t>(processors) - 1 : 1;
  workerCount_ = static_cast<int>(std::min<int64_t>(
      {kReadAheadWorkers, others, (runCount_ + kRunsPerWorker - 1) / kRunsPerWorker}));
  ringSize_ = kRunsAheadPerSifter * (workerCount_ + 1);
  ring_ = std::make_unique<Place[]>(static_cast<size_t>(ringSize_));
  sifts_ = std::make_unique_for_overwrite<RunSift[]>(static_cast<size_t>(ringSize_));
  for (int64_t i = 0; i < ringSize_; ++i) ring_[i].sift = &sifts_[i];
  const size_t recordBytes = static_cast<size_t>(std::max<int>(file_.recordLength, kTextReadSize));
  // Left uninitialised: only what was read into it is looked at.
  runBuffers_.reset(
      new uint8_t[static_cast<size_t>(kMapSectorSize) * kRunSectors * (workerCount_ + 1)]);
  for (int w = 0; w <= workerCount_; ++w) {
    recordBuffers_.emplace_back(recordBytes + 1);
    foldBuffers_.emplace_back(kMatchBufferSize);
  }
  // All started here, before the search's thread sifts: started one after
  // the other by the first worker while it sifted, the later ones were
  // seen to start milliseconds late.
  for (int w = 1; w <= workerCount_; ++w) {
    std::unique_ptr<WorkThread> worker = StartWorker(w);
    if (worker == nullptr) break;
    workers_.push_back(std::move(worker));
  }
}

std::unique_ptr<WorkThread> ReadAhead::StartWorker(int sifter) {
  // A thread the system cannot give leaves its runs to the other sifters
  // (the search's own thread sifts whatever no worker took).
  return threads_.Start([this, sifter] { Work(sifter); }, searchProcessor_);
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  roomOrStop_.notify_all();
  workers_.clear();
}

const RunSift* ReadAhead::Take(int64_t run, std::chrono::milliseconds wait) {
  Place& place = PlaceOf(run);
  for (;;) {
    if (place.run.load(std::memory_order_acquire) == run) return place.sift;
    // Rather than wait, this thread sifts a run no worker has taken yet:
    // at the start, before the workers are up, and when they are behind.
    int64_t mine = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (CanTake()) mine = nextRun_++;
    }
    if (mine < 0) break;
    SiftRun(mine, 0);
  }
  // A worker is at the run: waking up from a wait can take as long as a
  // worker takes to sift a run, so the wait starts with a few yields.
  for (int i = 0; i < kYieldsBeforeWait; ++i) {
    if (place.run.load(std::memory_order_acquire) == run) return place.sift;
    std::this_thread::yield();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (!done_.wait_for(lock, wait, [&] { return place.run == run; })) return nullptr;
  return place.sift;
}

void ReadAhead::Release(int64_t run) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = run + 1;
  }
  // Room for one more run.
  roomOrStop_.notify_one();
}

void ReadAhead::Work(int sifter) {
  for (;;) {
    int64_t run;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      roomOrStop_.wait(lock, [&] { return stop_ || nextRun_ >= runCount_ || CanTake(); });
      if (!CanTake()) break;
      run = nextRun_++;
    }
    SiftRun(run, sifter);
  }
}

void ReadAhead::SiftRun(int64_t run, int sifter) {
  // The place is this sifter's until the run is marked done: the search
  // released the run that held it before.
  Place& place = PlaceOf(run);
  Sift(run, sifter, *place.sift);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    place.run.store(run, std::memory_order_release);
  }
  done_.notify_all();
}

void ReadAhead::Sift(int64_t run, int sifter, RunSift& out) {
  const size_t mine = static_cast<size_t>(sifter);
  uint8_t* buffer = runBuffers_.get() + static_cast<size_t>(kMapSectorSize) * kRunSectors * mine;
  char* record = recordBuffers_[mine].data();
  char* folded = foldBuffers_[mine].data();
  const int32_t first = static_cast<int32_t>(run * kRunSectors + 1);
  const int32_t sectors = std::min<int32_t>(kRunSectors, lastSector_ - first + 1);
  const int64_t bytes = static_cast<int64_t>(kMapSectorSize) * sectors;
  out.failed = files_.ReadAt(file_.indexHandle, static_cast<int64_t>(kMapSectorSize) * first,
                             buffer, bytes) != bytes;
  if (out.failed) return;
  const int size = file_.fileType == FileType::kTextFile ? kTextReadSize : file_.recordLength;
  for (int32_t i = 0; i < sectors && !stop_; ++i) {
    const int32_t k = first + i;
    const uint8_t* words = buffer + static_cast<int64_t>(kMapSectorSize) * i;
    const uint16_t candidates = SectorCandidates(plan_, words, k, count_);
    uint16_t matches = 0;
    for (int j = 0; j < kRecordsPerSector && (candidates >> j) != 0; ++j) {
      if (((candidates >> j) & 1) == 0) continue;
      const int32_t r = (k - 1) * kRecordsPerSector + j;
      const int64_t got = files_.ReadAt(file_.sourceHandle, RecordPosition(file_, r), record, size);
      // A record that cannot be read is tried again by the search, which
      // reports the failure.
      bool worth = got < 0;
      if (!worth) {
        std::memset(record + got, 0, static_cast<size_t>(size + 1 - got));
        worth = RecordHoldsHit(key_, file_, r, record, static_cast<int>(got), folded);
      }
      if (worth) matches = static_cast<uint16_t>(matches | 1u << j);
    }
    out.candidates[i] = candidates;
    out.matches[i] = matches;
  }
}

bool ReadAheadFits(Session& s, int slot, int32_t lastSector) {
  if (lastSector < kReadAheadSectors) return false;
  uint8_t none = 0;
  return s.dev.files->ReadAt(s.storage.slots[slot].indexHandle, 0, &none, 0) == 0;
}

}  // namespace fich
