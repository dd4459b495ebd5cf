#include "platform/host_threads.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace fich {

// A thread of the host, joined when it is destroyed; its stack goes back
// to the pool then.
class HostThreads::HostThread : public WorkThread {
 public:
  HostThread(HostThreads& owner, std::function<void()> work, int stack)
      : owner_(owner), work_(std::move(work)), stack_(stack) {}
  ~HostThread() override {
    if (started_) pthread_join(thread_, nullptr);
    if (stack_ >= 0) owner_.GiveBackStack(stack_);
  }
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;

  // Starts the thread with `attributes`; false when the system gave none.
  bool Run(const pthread_attr_t& attributes) {
    started_ = pthread_create(&thread_, &attributes, &HostThread::Enter, this) == 0;
    return started_;
  }

 private:
  static void* Enter(void* self) {
    static_cast<HostThread*>(self)->work_();
    return nullptr;
  }

  HostThreads& owner_;
  std::function<void()> work_;
  int stack_;  // the stack set aside that it runs on, or -1
  pthread_t thread_{};
  bool started_ = false;
};

HostThreads::HostThreads() {
  CPU_ZERO(&allowed_);
  known_ = sched_getaffinity(0, sizeof allowed_, &allowed_) == 0;
}

void HostThreads::SetAsideStacks() {
  const long page = sysconf(_SC_PAGESIZE);
  page_ = page > 0 ? static_cast<size_t>(page) : 4096;
  const size_t bytes = (page_ + kStackBytes) * kStacks;
  void* stacks =
      mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (stacks == MAP_FAILED) return;
  // Each stack above a page nothing may touch: a thread that overruns its
  // stack faults instead of writing into the next one.
  bool usable = true;
  for (int i = 0; i < kStacks && usable; ++i) {
    char* stack = static_cast<char*>(stacks) + (page_ + kStackBytes) * i + page_;
    usable = mprotect(stack, kStackBytes, PROT_READ | PROT_WRITE) == 0;
  }
  if (usable) {
    stacks_ = stacks;
  } else {
    munmap(stacks, bytes);
  }
}

HostThreads::~HostThreads() {
  if (stacks_ != nullptr) munmap(stacks_, (page_ + kStackBytes) * kStacks);
}

int HostThreads::CurrentProcessor() { return sched_getcpu(); }

int HostThreads::ProcessorCount() {
  return known_ ? CPU_COUNT(&allowed_) : Threads::ProcessorCount();
}

int HostThreads::TakeStack() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!setAside_) {
    setAside_ = true;
    SetAsideStacks();
  }
  if (stacks_ == nullptr) return -1;
  for (int i = 0; i < kStacks; ++i) {
    if (!inUse_[i]) {
      inUse_[i] = true;
      return i;
    }
  }
  return -1;
}

void HostThreads::GiveBackStack(int stack) {
  std::lock_guard<std::mutex> lock(mutex_);
  inUse_[stack] = false;
}

std::unique_ptr<WorkThread> HostThreads::Start(std::function<void()> work, int awayFrom) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return nullptr;
  // Started beside the thread that starts it, a new thread waits for that
  // one's time slice to end (milliseconds) while it keeps its processor
  // busy: it is placed on the others from the start.
  if (known_) {
    cpu_set_t place = allowed_;
    for (const int busy : {sched_getcpu(), awayFrom}) {
      if (busy >= 0 && busy < CPU_SETSIZE) CPU_CLR(busy, &place);
    }
    if (CPU_COUNT(&place) > 0) pthread_attr_setaffinity_np(&attributes, sizeof place, &place);
  }
  // A stack set aside spares the system a change of the address space,
  // for which every running thread of the program would have to stop.
  int stack = TakeStack();
  if (stack >= 0) {
    char* base = static_cast<char*>(stacks_) + (page_ + kStackBytes) * stack + page_;
    if (pthread_attr_setstack(&attributes, base, kStackBytes) != 0) {
      GiveBackStack(stack);
      stack = -1;
    }
  }
  auto thread = std::make_unique<HostThread>(*this, std::move(work), stack);
  const bool started = thread->Run(attributes);
  pthread_attr_destroy(&attributes);
  if (!started) return nullptr;
  return thread;
}

}  // namespace fich
