// A simulated task: a thread of its own inside an obj_hold, as the dispatcher's worker
// tasks are, that runs the steps the test gives it one at a time. run() waits for the
// step; start() does not, so that the test can act while the step is under way. The
// order of the two threads is therefore the test's, never the scheduler's.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "core/object.h"
#include "tests/support/ui_waits.h"
#include "tests/support/wait.h"

namespace tm_test {

class task_thread {
 public:
  task_thread() : thread_([this] { loop(); }) {}
  ~task_thread() {
    if (!finished()) {
      ADD_FAILURE() << "a step of the task never ended";
      if (!release_ui_waits("the task's step") || !finished()) stop_for_stuck_worker("the task's step");
    }
    start([this] { quit_ = true; });
    thread_.join();
  }
  task_thread(const task_thread&) = delete;
  task_thread& operator=(const task_thread&) = delete;

  void run(std::function<void()> step) {
    start(std::move(step));
    EXPECT_TRUE(finished()) << "the step did not end";
  }
  void start(std::function<void()> step) {
    step_ = std::move(step);
    done_.store(false);
    pending_.store(true, std::memory_order_release);
  }
  // Waits (bounded) for the step under way to end.
  bool finished(int bound_ms = 10000) {
    return wait_for([this] { return done_.load(std::memory_order_acquire); }, bound_ms);
  }
  bool done() const { return done_.load(std::memory_order_acquire); }

 private:
  void loop() {
    obj_hold hold;
    while (!quit_) {
      while (!pending_.load(std::memory_order_acquire)) std::this_thread::yield();
      pending_.store(false);
      step_();
      done_.store(true, std::memory_order_release);
    }
  }
  std::function<void()> step_;
  std::atomic<bool> pending_{false};
  std::atomic<bool> done_{true};
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace tm_test
