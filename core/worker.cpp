// Starting worker threads and short sleeps. Every worker of the system goes through
// start_thread, so that one configuration key ("MONOTHREAD") can make the whole
// program run its tasks one after another on the caller's thread, which is how faults
// of the threaded paths are told apart from faults of the work itself.
//
// The argument is handed to the routine: once start_thread returns 1 the routine has
// it (and has already run under "MONOTHREAD"); when it returns 0 the routine never
// ran and the argument is still the caller's to release. A started thread is counted
// by the platform until its routine returns, so the exit can join it with a bound; a
// routine run on the caller's thread is over before start_thread returns and is never
// counted.
//
// Each worker works in an error state of its own (error.h): the routine runs inside an
// error_state_scope, on its thread or, under "MONOTHREAD", on the caller's.
#include "core/worker.h"

#include <new>

#include "core/config.h"
#include "core/error.h"
#include "platform/sys/clock.h"
#include "platform/sys/thread.h"

namespace {

struct started {
  worker_routine routine;
  void* arg;
};

void run_with_own_error_state(void* record) {
  const started s = *static_cast<started*>(record);
  delete static_cast<started*>(record);
  error_state_scope errors;
  s.routine(s.arg);
}

}  // namespace

int start_thread(worker_routine routine, void* arg, int priority) {
  if (!routine) return 0;
  if (config_monothread()) {
    // The routine runs to its end here; nothing waits for a thread that does not exist.
    error_state_scope errors;
    routine(arg);
    return 1;
  }
  started* record = new (std::nothrow) started{routine, arg};
  if (!record) return 0;
  const plat::thread_priority level =
      priority >= 0 ? plat::thread_priority::normal : plat::thread_priority::below_normal;
  if (plat::start_thread(run_with_own_error_state, record, level)) return 1;
  delete record;
  return 0;
}

void sleep_ms(int64_t n) { plat::sleep_ms(n < 1 ? 1 : n); }
