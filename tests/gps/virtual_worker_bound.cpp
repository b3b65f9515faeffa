// The bound of the test runner that moves the virtual clock for a driver's call: it gives
// up a call that stops reaching its waits, never one that a loaded core only slows. A
// probe of every receiver family, pinned to one core shared with busy loops, took more
// real time than a fixed bound allowed and was reported hung while it still worked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sys/clock.h"
#include "tests/gps/pty_fixture.h"
#include "tests/support/clock_progress.h"

namespace {

using tm_test::virtual_worker;

// Real work the call does between two of its waits, as a slow core stretches it.
void busy_for(std::chrono::milliseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
  }
}

constexpr int kIdleMs = 150;

TEST(VirtualWorkerBound, ACallThatKeepsReachingItsWaitsRunsToItsEndWhateverTheRealTime) {
  // 40 waits of 10 virtual ms, each after 15 ms of real work: 600 ms of real time in
  // all, four times the bound, but never more than 15 ms without a step of the clock.
  virtual_worker w([] {
    for (int i = 0; i < 40; ++i) {
      busy_for(std::chrono::milliseconds(15));
      plat::sleep_ms(10);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  const int64_t took = w.run(10, kIdleMs);
  EXPECT_EQ(took, 400) << "a call that kept working was given up";
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kIdleMs))
      << "the case no longer takes longer than the bound";
}

TEST(VirtualWorkerBound, ACallThatStopsReachingItsWaitsIsGivenUp) {
  // The call waits for something outside the clock: no step can come.
  std::atomic<bool> release{false};
  virtual_worker w([&] {
    plat::sleep_ms(10);
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_EQ(w.run(10, kIdleMs), -1);
  release = true;
  w.finish();
  EXPECT_TRUE(w.done());
}

TEST(VirtualWorkerBound, ACallThatWaitsInCirclesIsGivenUpAtTheVirtualCap) {
  std::atomic<bool> release{false};
  virtual_worker w([&] {
    while (!release.load()) plat::sleep_ms(100);
  });
  tm_test::clock_progress bound(10000, 5000);
  bool expired = false;
  while (!expired) {
    if (tm_test::clock_idle()) plat::advance_virtual_ms(100);
    std::this_thread::yield();
    expired = bound.expired();
  }
  EXPECT_GE(w.elapsed(), 5000);
  release = true;
  w.finish();
}

}  // namespace
