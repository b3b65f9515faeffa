// Starting workers (on a thread of their own, or on the caller's thread under
// "MONOTHREAD") and the short sleep, timed by the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/config.h"
#include "core/error.h"
#include "core/worker.h"
#include "platform/sys/clock.h"
#include "platform/sys/thread.h"
#include "tests/core/config_fixture.h"

namespace {

struct Probe {
  std::thread::id thread;
  void* arg = nullptr;
  std::atomic<bool> done{false};
  int nested_result = -1;
  bool nested_done_first = false;
};

void record(void* arg) {
  Probe* probe = static_cast<Probe*>(arg);
  probe->thread = std::this_thread::get_id();
  probe->arg = arg;
  probe->done.store(true);
}

// A task that starts another task, as the command dispatcher does.
void start_nested(void* arg) {
  Probe* probe = static_cast<Probe*>(arg);
  Probe* inner = probe + 1;
  probe->nested_result = start_thread(record, inner, 0);
  probe->nested_done_first = inner->done.load();
  record(arg);
}

constexpr int64_t kJoinBoundMs = 20000;

// Waits (without sleeping) until the flag is set; false after a generous real bound,
// so that a sleeper that never wakes fails the test instead of hanging it.
bool wait_until_done(const std::atomic<bool>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done.load()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

class WorkerTest : public tm_test::ConfigFixture {};

}  // namespace

TEST_F(WorkerTest, MonothreadRunsTheTaskOnTheCallersThreadBeforeReturning) {
  reload("MONOTHREAD\n");
  for (int priority : {0, -1, 3}) {
    Probe probe;
    EXPECT_EQ(start_thread(record, &probe, priority), 1) << priority;
    EXPECT_TRUE(probe.done.load()) << priority;
    EXPECT_EQ(probe.thread, std::this_thread::get_id()) << priority;
    EXPECT_EQ(probe.arg, &probe) << priority;
  }
}

TEST_F(WorkerTest, MonothreadTaskMayStartAnotherWithoutWaitingForItself) {
  reload("MONOTHREAD\n");
  Probe probes[2];
  EXPECT_EQ(start_thread(start_nested, &probes[0], 0), 1);
  EXPECT_EQ(probes[0].nested_result, 1);
  EXPECT_TRUE(probes[0].nested_done_first);
  EXPECT_TRUE(probes[1].done.load());
  EXPECT_EQ(probes[1].thread, std::this_thread::get_id());
}

TEST_F(WorkerTest, TaskRunsOnAThreadOfItsOwnWithTheSameArgument) {
  reload("");
  for (int priority : {0, -1}) {
    Probe probe;
    EXPECT_EQ(start_thread(record, &probe, priority), 1) << priority;
    ASSERT_TRUE(plat::join_threads(kJoinBoundMs));
    EXPECT_TRUE(probe.done.load()) << priority;
    EXPECT_NE(probe.thread, std::this_thread::get_id()) << priority;
    EXPECT_EQ(probe.arg, &probe) << priority;
  }
}

TEST_F(WorkerTest, NullRoutineIsNotStarted) {
  reload("MONOTHREAD\n");
  EXPECT_EQ(start_thread(nullptr, nullptr, 0), 0);
  reload("");
  EXPECT_EQ(start_thread(nullptr, nullptr, 0), 0);
}

TEST_F(WorkerTest, SleepLastsAtLeastOneMillisecond) {
  plat::use_virtual_clock(true);
  for (int64_t n : {int64_t(0), int64_t(-5), int64_t(1), int64_t(4)}) {
    const int64_t expected = std::max<int64_t>(n, 1);
    const int64_t start = plat::now_ms();
    std::atomic<bool> done{false};
    std::thread sleeper([&] {
      sleep_ms(n);
      done.store(true);
    });
    while (!done.load() && plat::virtual_sleepers() != 1) std::this_thread::yield();
    if (expected > 1) {
      plat::advance_virtual_ms(expected - 1);
      EXPECT_FALSE(done.load()) << n;
    }
    plat::advance_virtual_ms(1);
    EXPECT_TRUE(wait_until_done(done)) << n;
    EXPECT_EQ(plat::now_ms() - start, expected) << n;
    plat::use_virtual_clock(false);  // releases a sleeper that did not wake
    sleeper.join();
    plat::use_virtual_clock(true);
  }
  plat::use_virtual_clock(false);
}

namespace {

// What a worker saw of the error states, and the steps the test and the worker take in
// turn (each waits for the other's flag with a bound).
struct ErrorProbe {
  std::atomic<int> seen_at_start{-1};
  std::atomic<bool> set{false};
  std::atomic<bool> checked{false};
  std::atomic<int> seen_after_lend{-1};
  std::atomic<std::atomic<int>*> word{nullptr};
};

// Sees the caller's error? Sets its own, lets the caller look, then, once the caller
// has lent itself the worker's word and set a code there, reads it.
void error_worker(void* arg) {
  ErrorProbe* p = static_cast<ErrorProbe*>(arg);
  p->seen_at_start.store(get_gblerr());
  p->word.store(gblerr_word());
  set_gblerr(ERR_BAD_FILE);
  p->set.store(true);
  if (!wait_until_done(p->checked)) return;
  p->seen_after_lend.store(get_gblerr());
}

}  // namespace

// Each worker has an error state of its own: it starts clear whatever the starting
// thread's code, its codes never reach that thread while it runs (nor that thread's
// codes it), a call served for it on another thread works in its state, and a code it
// leaves is handed over to the process word when its routine ends.
TEST_F(WorkerTest, AWorkerHasAnErrorStateOfItsOwnAndHandsItsCodeOverAtItsEnd) {
  reload("");
  set_gblerr(ERR_VALUE);
  ErrorProbe p;
  ASSERT_EQ(start_thread(error_worker, &p, 0), 1);
  ASSERT_TRUE(wait_until_done(p.set));
  EXPECT_EQ(p.seen_at_start.load(), 0);
  EXPECT_EQ(get_gblerr(), ERR_VALUE) << "the worker's code reached this thread";
  {
    // As a worker's call on the user-interface thread: its codes are the worker's.
    error_state_lend lend(p.word.load());
    EXPECT_EQ(get_gblerr(), ERR_BAD_FILE);
    set_gblerr(ERR_OBJECT);
  }
  EXPECT_EQ(get_gblerr(), ERR_VALUE);
  set_gblerr(0);
  p.checked.store(true);
  ASSERT_TRUE(plat::join_threads(kJoinBoundMs));
  EXPECT_EQ(p.seen_after_lend.load(), ERR_OBJECT);
  EXPECT_EQ(get_gblerr(), ERR_OBJECT) << "the code the worker left was not handed over";
  set_gblerr(0);
}

// The same under "MONOTHREAD", where the routine runs on the caller's thread: it starts
// clear, and the caller's code stays unless the routine leaves one of its own.
TEST_F(WorkerTest, MonothreadRunsTheRoutineInAnErrorStateOfItsOwn) {
  reload("MONOTHREAD\n");
  set_gblerr(ERR_VALUE);
  int seen = -1;
  static int* s_seen;
  s_seen = &seen;
  ASSERT_EQ(start_thread([](void*) { *s_seen = get_gblerr(); }, nullptr, 0), 1);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(get_gblerr(), ERR_VALUE);
  ASSERT_EQ(start_thread(
                [](void*) {
                  set_gblerr(ERR_BAD_FILE);
                  // A task's end hands its code over at once; its own state is then clear.
                  hand_error_over();
                  *s_seen = get_gblerr();
                },
                nullptr, 0),
            1);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(get_gblerr(), ERR_BAD_FILE);
  set_gblerr(0);
  hand_error_over();  // outside any scope: nothing
  EXPECT_EQ(get_gblerr(), 0);
}
