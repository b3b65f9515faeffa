// The bound of a test loop that moves the virtual clock for a call running on another
// thread, until the call returns.
//
// Such a loop moves the clock only while the call waits, so the clock moving is the
// call's progress: each step means the call ran up to its next wait. The bound therefore
// counts the real time since the clock last moved, not since the loop began. A loaded
// core that gives the call its turns late stretches the whole run (a probe of every
// receiver family waits out some minutes of virtual time in thousands of steps) but never
// stops a call that keeps reaching its waits; a call that never waits again (it hangs on
// something outside the clock, or spins) is given up after `idle_ms` without a step.
// A call that waits in circles for ever is given up once it has taken `cap_virtual_ms`
// of virtual time.
#pragma once
#include <chrono>
#include <cstdint>

#include "platform/sys/clock.h"

namespace tm_test {

class clock_progress {
 public:
  static constexpr int kIdleMs = 20000;
  static constexpr int64_t kCapVirtualMs = 2 * 3600 * 1000;

  explicit clock_progress(int idle_ms = kIdleMs, int64_t cap_virtual_ms = kCapVirtualMs)
      : idle_(idle_ms), cap_virtual_ms_(cap_virtual_ms), start_(plat::now_ms()), seen_(start_),
        moved_at_(std::chrono::steady_clock::now()) {}

  // True once the clock has stood still for the idle bound, or moved past the cap.
  bool expired() {
    const int64_t now = plat::now_ms();
    const auto real = std::chrono::steady_clock::now();
    if (now != seen_) {
      seen_ = now;
      moved_at_ = real;
    }
    return real - moved_at_ > idle_ || now - start_ > cap_virtual_ms_;
  }

 private:
  std::chrono::milliseconds idle_;
  int64_t cap_virtual_ms_;
  int64_t start_;
  int64_t seen_;
  std::chrono::steady_clock::time_point moved_at_;
};

}  // namespace tm_test
