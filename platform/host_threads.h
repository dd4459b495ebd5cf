// Threads on the host's processors, each new one placed away from the
// busy threads that asked for it.
#pragma once

#include <sched.h>

#include <functional>
#include <thread>

#include "console/devices.h"

namespace fich {

class HostThreads : public Threads {
 public:
  // Takes the processors the program may run on, once, here.
  HostThreads();
  int CurrentProcessor() override;
  // The new thread may run on the program's processors but `awayFrom` and
  // the caller's, for the rest of its life (when that leaves none, on any).
  std::thread Start(std::function<void()> work, int awayFrom) override;

 private:
  cpu_set_t allowed_;
  bool known_ = false;  // allowed_ holds the program's processors
};

}  // namespace fich
