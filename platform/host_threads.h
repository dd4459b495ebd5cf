// Threads on the host's processors: each new one placed away from the
// busy threads that asked for it, on a stack set aside before any thread
// ran.
#pragma once

#include <sched.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "console/devices.h"

namespace fich {

class HostThreads : public Threads {
 public:
  // The stacks set aside, and the bytes of each (a guard page below each).
  static constexpr int kStacks = 8;
  static constexpr size_t kStackBytes = size_t{1} << 20;

  // Takes the processors the program may run on. The stacks are set aside
  // at the first Start, before the threads it starts run, so that none of
  // them has to stop for the change of the address space.
  HostThreads();
  ~HostThreads() override;
  HostThreads(const HostThreads&) = delete;
  HostThreads& operator=(const HostThreads&) = delete;

  int CurrentProcessor() override;
  // Those of the program's processor set, taken once.
  int ProcessorCount() override;
  // The new thread runs on the program's processors but `awayFrom` and the
  // caller's, for its life (when that leaves none, on any); on a stack set
  // aside while one is free, else on one the system makes.
  std::unique_ptr<WorkThread> Start(std::function<void()> work, int awayFrom) override;

 private:
  class HostThread;

  // Maps the stacks with their guard pages into stacks_ (left null when
  // that fails).
  void SetAsideStacks();
  // Takes a free stack (its number), or -1; sets the stacks aside first.
  int TakeStack();
  void GiveBackStack(int stack);

  cpu_set_t allowed_;
  bool known_ = false;      // allowed_ holds the program's processors
  void* stacks_ = nullptr;  // kStacks of a guard page and kStackBytes; null when not set aside
  size_t page_ = 0;
  std::mutex mutex_;          // guards setAside_, stacks_ and inUse_
  bool setAside_ = false;     // SetAsideStacks was called
  bool inUse_[kStacks] = {};  // by stack
};

}  // namespace fich
