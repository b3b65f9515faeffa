// A loop of independent steps shared out between the calling thread and a few helper
// threads for the length of one operation: image operations that compute every pixel
// alone (the inverse transform of each output pixel of a resampling) use each
// processor the process may run on.
//
// The helpers are started through the platform's thread routine (so the exit counts
// them) when the sharer is made, wait for work between loops, and end when it is
// destroyed, which waits for them. Under "MONOTHREAD" there are none: every step runs on
// the caller's thread. A step must not use what another step writes: which thread runs
// which step is not fixed.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class loop_share {
 public:
  // `helpers` < 0: loop_share_helpers(); none under "MONOTHREAD" whatever is asked.
  explicit loop_share(int helpers = -1);
  ~loop_share();
  loop_share(const loop_share&) = delete;
  loop_share& operator=(const loop_share&) = delete;

  // Runs step(i) for every i in [0, n), on the helpers and the caller, and returns once
  // every step is done.
  void run(int64_t n, const std::function<void(int64_t)>& step);
  int helpers() const { return started_; }

 private:
  static void helper_main(void* self);
  void take_steps(const std::function<void(int64_t)>& step, int64_t count);

  std::mutex mutex_;
  std::condition_variable work_;   // a loop to run, or the end
  std::condition_variable done_;   // a helper finished its part, or ended
  const std::function<void(int64_t)>* step_ = nullptr;
  int64_t count_ = 0;
  std::atomic<int64_t> next_{0};
  uint64_t loop_ = 0;   // number of the loop being run
  bool open_ = false;   // helpers may still join the current loop
  int busy_ = 0;        // helpers inside the current loop
  int started_ = 0;     // helpers running
  bool ending_ = false;
};

// Helpers for a loop: the processors the process may run on less one (the caller), at
// most 7; none under "MONOTHREAD".
int loop_share_helpers();
