#include "platform/host_threads.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <vector>

namespace fich {
namespace {

// More threads than stacks set aside, each waited for when its handle
// goes: every work runs once, on a stack of its own.
TEST(HostThreadsTest, RunsEveryWorkBeforeItsHandleGoes) {
  HostThreads threads;
  constexpr int kCount = HostThreads::kStacks + 3;
  std::atomic<int> ran = 0;
  std::atomic<bool> go = false;
  std::vector<std::unique_ptr<WorkThread>> started;
  for (int i = 0; i < kCount; ++i) {
    started.push_back(threads.Start(
        [&] {
          while (!go) sched_yield();
          // Deep enough to use a good part of a stack.
          volatile char frame[64 * 1024];
          frame[0] = 1;
          frame[sizeof frame - 1] = frame[0];
          ++ran;
        },
        threads.CurrentProcessor()));
    ASSERT_NE(started.back(), nullptr);
  }
  go = true;
  started.clear();
  EXPECT_EQ(ran, kCount);
  // The stacks came back: as many again start.
  for (int i = 0; i < kCount; ++i) started.push_back(threads.Start([&] { ++ran; }, -1));
  started.clear();
  EXPECT_EQ(ran, 2 * kCount);
}

// Away from the caller's processor and the one named, while others are
// left; on a machine of one or two, anywhere the program may run.
TEST(HostThreadsTest, KeepsTheNewThreadOffTheBusyProcessors) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  HostThreads threads;
  const int here = threads.CurrentProcessor();
  ASSERT_GE(here, 0);
  // Held where it is, so that the processor it starts the thread from is
  // `here`.
  cpu_set_t only;
  CPU_ZERO(&only);
  CPU_SET(here, &only);
  ASSERT_EQ(sched_setaffinity(0, sizeof only, &only), 0);
  int other = -1;
  for (int p = 0; p < CPU_SETSIZE && other < 0; ++p) {
    if (p != here && CPU_ISSET(p, &allowed)) other = p;
  }
  cpu_set_t seen;
  CPU_ZERO(&seen);
  std::unique_ptr<WorkThread> thread =
      threads.Start([&] { sched_getaffinity(0, sizeof seen, &seen); }, other);
  sched_setaffinity(0, sizeof allowed, &allowed);
  ASSERT_NE(thread, nullptr);
  thread.reset();
  const int count = CPU_COUNT(&allowed);
  if (count > 2) {
    EXPECT_FALSE(CPU_ISSET(here, &seen));
    EXPECT_FALSE(CPU_ISSET(other, &seen));
    EXPECT_EQ(CPU_COUNT(&seen), count - 2);
  } else {
    EXPECT_EQ(CPU_COUNT(&seen), count);
  }
}

}  // namespace
}  // namespace fich
