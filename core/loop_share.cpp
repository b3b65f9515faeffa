// Steps of a loop shared with helper threads (loop_share.h).
//
// A loop is published under the mutex with its number; each helper that sees a new number
// takes steps from the shared counter until none is left, then says it is done. The
// caller takes steps as well, then waits until no helper is inside the loop, so that the
// step function it lent is not used after run returns.
#include "core/loop_share.h"

#include <algorithm>

#include "core/config.h"
#include "platform/sys/sysinfo.h"
#include "platform/sys/thread.h"

namespace {

constexpr int kMaxHelpers = 7;

}  // namespace

int loop_share_helpers() {
  if (config_monothread()) return 0;
  return std::clamp(plat::processor_count() - 1, 0, kMaxHelpers);
}

// Under "MONOTHREAD" no helper is started, whatever number is asked for.
loop_share::loop_share(int helpers) {
  const int wanted = helpers < 0 || config_monothread() ? loop_share_helpers()
                                                         : std::min(helpers, kMaxHelpers);
  for (int i = 0; i < wanted; ++i) {
    {
      std::lock_guard<std::mutex> g(mutex_);
      ++started_;
    }
    if (!plat::start_thread(&loop_share::helper_main, this, plat::thread_priority::normal)) {
      std::lock_guard<std::mutex> g(mutex_);
      --started_;
      break;
    }
  }
}

loop_share::~loop_share() {
  std::unique_lock<std::mutex> g(mutex_);
  ending_ = true;
  work_.notify_all();
  done_.wait(g, [&] { return started_ == 0; });
}

void loop_share::take_steps(const std::function<void(int64_t)>& step, int64_t count) {
  for (int64_t i = next_.fetch_add(1, std::memory_order_relaxed); i < count;
       i = next_.fetch_add(1, std::memory_order_relaxed))
    step(i);
}

// A helper joins a loop only while it is open: once the caller has closed it (its own
// steps done), a helper that wakes late waits for the next one, and never reaches a
// step function whose loop has returned.
void loop_share::helper_main(void* self) {
  auto* s = static_cast<loop_share*>(self);
  uint64_t seen = 0;
  std::unique_lock<std::mutex> g(s->mutex_);
  for (;;) {
    s->work_.wait(g, [&] { return s->ending_ || (s->open_ && s->loop_ != seen); });
    if (s->ending_) break;
    seen = s->loop_;
    ++s->busy_;
    const std::function<void(int64_t)>* step = s->step_;
    const int64_t count = s->count_;
    g.unlock();
    s->take_steps(*step, count);
    g.lock();
    --s->busy_;
    s->done_.notify_all();
  }
  --s->started_;
  s->done_.notify_all();
}

void loop_share::run(int64_t n, const std::function<void(int64_t)>& step) {
  if (n <= 0) return;
  {
    std::lock_guard<std::mutex> g(mutex_);
    step_ = &step;
    count_ = n;
    next_.store(0, std::memory_order_relaxed);
    ++loop_;
    open_ = true;
  }
  work_.notify_all();
  take_steps(step, n);
  std::unique_lock<std::mutex> g(mutex_);
  open_ = false;
  done_.wait(g, [&] { return busy_ == 0; });
  step_ = nullptr;
}
