#include "platform/host_threads.h"

#include <pthread.h>

#include <utility>

namespace fich {

HostThreads::HostThreads() {
  CPU_ZERO(&allowed_);
  known_ = sched_getaffinity(0, sizeof allowed_, &allowed_) == 0;
}

int HostThreads::CurrentProcessor() { return sched_getcpu(); }

std::thread HostThreads::Start(std::function<void()> work, int awayFrom) {
  std::thread thread = Threads::Start(std::move(work), awayFrom);
  if (!thread.joinable() || !known_) return thread;
  // The system puts a new thread beside the one that started it; while
  // that one keeps its processor busy, the new one waits for a time slice
  // to end (milliseconds). Moved now, it starts on an idle processor.
  cpu_set_t place = allowed_;
  const int here = sched_getcpu();
  for (const int busy : {here, awayFrom}) {
    if (busy >= 0 && busy < CPU_SETSIZE) CPU_CLR(busy, &place);
  }
  // A failure leaves the thread where the system put it.
  if (CPU_COUNT(&place) > 0) pthread_setaffinity_np(thread.native_handle(), sizeof place, &place);
  return thread;
}

}  // namespace fich
