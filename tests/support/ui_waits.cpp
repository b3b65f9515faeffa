// Workers whose questions go to the user-interface thread (see ui_waits.h).
#include "tests/support/ui_waits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/queue.h"
#include "tests/support/wait.h"

namespace tm_test {
namespace {

// The running test as "Suite.name", or "(no test)" when no test runs, so the message before the
// program stops names where it happened.
std::string current_test() {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  return t ? std::string(t->test_suite_name()) + "." + t->name() : std::string("(no test)");
}

}  // namespace

void serve_ui_sends() {
  // The condition is already true and the bound is 0, so this serves what was handed over without
  // waiting for more.
  if (plat::on_ui_thread()) plat::wait_servicing_sends([] { return true; }, 0);
}

bool release_ui_waits(const char* who) {
  const int waiting = plat::sends_waiting();
  // No call is waiting, so the worker is stuck elsewhere: nothing is reset, and the caller decides
  // what follows.
  if (waiting == 0) return false;
  ADD_FAILURE() << who << " waits for the user-interface thread (" << waiting
                << " call(s) handed over), which nothing of this test serves: a test whose worker"
                   " asks a question opens a UiSession and serves it while it waits, or runs with"
                   " no user-interface thread (plat::ui_reset). The calls are answered 0.";
  plat::ui_reset();
  return true;
}

void join_worker(std::thread& worker, const std::function<bool()>& done, const char* who,
                 int bound_ms) {
  if (!worker.joinable()) return;
  // Each poll serves the worker's questions before asking `done`, since a worker waiting for this
  // thread could never end otherwise.
  const auto served = [&] {
    serve_ui_sends();
    return done();
  };
  if (!wait_for(served, bound_ms)) {
    ADD_FAILURE() << who << " did not end within " << bound_ms << " ms";
    // A second bound is waited only when waiting calls were released; otherwise, or if the worker
    // still runs, joining would hang, so the program stops.
    if (!release_ui_waits(who) || !wait_for(done, bound_ms)) stop_for_stuck_worker(who);
  }
  worker.join();
}

void stop_for_stuck_worker(const char* who) {
  std::fprintf(stderr, "%s: %s never ended; the test program stops here\n", current_test().c_str(), who);
  // The message is flushed before abort ends the process.
  std::fflush(stderr);
  std::abort();
}

}  // namespace tm_test
