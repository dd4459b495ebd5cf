#include "platform/host_threads.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>

namespace fich {
namespace {

TEST(HostThreadsTest, RunsTheWorkOnAThreadJoinedAfter) {
  HostThreads threads;
  std::atomic<int> ran = 0;
  std::thread thread = threads.Start([&] { ++ran; }, threads.CurrentProcessor());
  ASSERT_TRUE(thread.joinable());
  thread.join();
  EXPECT_EQ(ran, 1);
}

// Away from the caller's processor and the one named, while others are
// left; on a machine of one or two, anywhere the program may run.
TEST(HostThreadsTest, KeepsTheNewThreadOffTheBusyProcessors) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  HostThreads threads;
  const int here = threads.CurrentProcessor();
  ASSERT_GE(here, 0);
  int other = -1;
  for (int p = 0; p < CPU_SETSIZE && other < 0; ++p) {
    if (p != here && CPU_ISSET(p, &allowed)) other = p;
  }
  cpu_set_t seen;
  CPU_ZERO(&seen);
  std::atomic<bool> placed = false;
  std::thread thread = threads.Start(
      [&] {
        // The caller moves the thread once it is started: wait for that.
        while (!placed) std::this_thread::yield();
        sched_getaffinity(0, sizeof seen, &seen);
      },
      other);
  ASSERT_TRUE(thread.joinable());
  placed = true;
  thread.join();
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
