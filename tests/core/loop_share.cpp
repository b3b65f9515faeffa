// Loops shared with helper threads: every step runs exactly once whatever the count
// and the number of helpers, loop after loop on one sharer; a step function is never
// reached once its loop has returned; a sharer leaves no helper running once destroyed;
// "MONOTHREAD" gives no helpers; a step that takes long on one thread holds up no
// other step.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/loop_share.h"
#include "platform/sys/sysinfo.h"
#include "platform/sys/thread.h"
#include "tests/core/config_fixture.h"
#include "tests/support/wait.h"

namespace {

// Counts, per step, how many times it ran.
class Tally {
 public:
  explicit Tally(int64_t n) : hits_(size_t(n)) {}
  void hit(int64_t i) { hits_[size_t(i)].fetch_add(1, std::memory_order_relaxed); }
  // The first step that did not run exactly once, or -1.
  int64_t first_wrong() const {
    for (size_t i = 0; i < hits_.size(); ++i)
      if (hits_[i].load() != 1) return int64_t(i);
    return -1;
  }

 private:
  std::vector<std::atomic<int>> hits_;
};

class LoopShare : public tm_test::ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    live_before_ = plat::live_threads();
  }

  void TearDown() override {
    EXPECT_TRUE(no_helper_left());
    ConfigFixture::TearDown();
  }

  // The helpers of destroyed sharers may still be on their way out: waited for, with
  // a bound.
  bool no_helper_left() const {
    return tm_test::wait_for([&] { return plat::live_threads() <= live_before_; });
  }

  int live_before_ = 0;
};

TEST_F(LoopShare, EveryStepRunsExactlyOnceForEveryCountAndNumberOfHelpers) {
  const int default_helpers = std::clamp(plat::processor_count() - 1, 0, 7);
  EXPECT_EQ(loop_share_helpers(), default_helpers);
  struct Helpers {
    int asked;
    int started;
  } const helpers[] = {{0, 0}, {1, 1}, {3, 3}, {-1, default_helpers}, {20, 7}};
  const int64_t counts[] = {1, 2, 5, 64, 1000, 20011};
  for (const Helpers& h : helpers) {
    for (int64_t n : counts) {
      SCOPED_TRACE(testing::Message() << h.asked << " helpers asked, " << n << " steps");
      ASSERT_TRUE(no_helper_left());  // those of the sharer before may be on their way out
      loop_share sharer(h.asked);
      EXPECT_EQ(sharer.helpers(), h.started);
      EXPECT_EQ(plat::live_threads(), live_before_ + h.started);
      Tally tally(n);
      sharer.run(n, [&](int64_t i) { tally.hit(i); });
      EXPECT_EQ(tally.first_wrong(), -1);
    }
  }
  // No steps: the step function is never called.
  loop_share sharer(3);
  for (int64_t n : {int64_t{0}, int64_t{-5}})
    sharer.run(n, [](int64_t i) { ADD_FAILURE() << "step " << i << " of an empty loop"; });
}

// Each loop lends a step function that is destroyed as soon as the loop returns: a
// helper that woke late and reached it would use freed memory (AddressSanitizer), and a
// helper that missed a loop must still take its part of the next.
TEST_F(LoopShare, ConsecutiveLoopsOnOneSharerEachRunWhole) {
  for (int asked : {1, 3, -1}) {
    SCOPED_TRACE(testing::Message() << asked << " helpers asked");
    loop_share sharer(asked);
    for (int loop = 0; loop < 200; ++loop) {
      const int64_t n = loop * 37 % 300 + 1;
      auto tally = std::make_unique<Tally>(n);
      auto step = std::make_unique<std::function<void(int64_t)>>(
          [t = tally.get()](int64_t i) { t->hit(i); });
      sharer.run(n, *step);
      step.reset();
      ASSERT_EQ(tally->first_wrong(), -1) << "loop " << loop;
    }
  }
}

// A sharer destroyed right after its loop (or with none) waits for its helpers: none is
// left running, and the thread count comes back.
TEST_F(LoopShare, ASharerDestroyedRightAfterALoopLeavesNoHelperRunning) {
  for (int asked : {1, 3, 7}) {
    for (int rep = 0; rep < 10; ++rep) {
      SCOPED_TRACE(testing::Message() << asked << " helpers, time " << rep);
      {
        loop_share sharer(asked);
        ASSERT_EQ(sharer.helpers(), asked);
        EXPECT_EQ(plat::live_threads(), live_before_ + asked);
        if (rep % 2 == 0) {
          Tally tally(50);
          sharer.run(50, [&](int64_t i) { tally.hit(i); });
          EXPECT_EQ(tally.first_wrong(), -1);
        }
      }
      ASSERT_TRUE(no_helper_left()) << plat::live_threads() << " threads, " << live_before_ << " before";
    }
  }
}

TEST_F(LoopShare, MonothreadGivesNoHelpersAndRunsEveryStepOnTheCaller) {
  reload("MONOTHREAD\n");
  EXPECT_EQ(loop_share_helpers(), 0);
  for (int asked : {-1, 0, 3}) {
    SCOPED_TRACE(testing::Message() << asked << " helpers asked");
    loop_share sharer(asked);
    EXPECT_EQ(sharer.helpers(), 0);
    EXPECT_EQ(plat::live_threads(), live_before_);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::thread::id> ran_on(100);
    sharer.run(100, [&](int64_t i) { ran_on[size_t(i)] = std::this_thread::get_id(); });
    for (size_t i = 0; i < ran_on.size(); ++i) EXPECT_EQ(ran_on[i], caller) << "step " << i;
  }
}

// One step waits (with a bound) until every other step is done: the other threads must
// take them all meanwhile, whichever thread the slow step fell to.
TEST_F(LoopShare, AStepThatTakesLongHoldsUpNoOtherStep) {
  constexpr int64_t kSteps = 64;
  for (int asked : {1, 3}) {
    for (int64_t slow : {int64_t{0}, kSteps / 2, kSteps - 1}) {
      SCOPED_TRACE(testing::Message() << asked << " helpers, slow step " << slow);
      loop_share sharer(asked);
      Tally tally(kSteps);
      std::atomic<int64_t> others_done{0};
      std::atomic<bool> waited{false};
      sharer.run(kSteps, [&](int64_t i) {
        if (i == slow) {
          waited.store(tm_test::wait_for([&] { return others_done.load() == kSteps - 1; }));
        } else {
          others_done.fetch_add(1);
        }
        tally.hit(i);
      });
      EXPECT_TRUE(waited.load()) << others_done.load() << " other steps done";
      EXPECT_EQ(tally.first_wrong(), -1);
    }
  }
}

}  // namespace
