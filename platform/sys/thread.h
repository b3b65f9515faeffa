// Threads of the system: started through one routine, counted while they live, and
// joined with a bound at exit so that the process never waits forever for a worker.
//
// Two kinds are counted apart. A task thread does one piece of work and ends by itself:
// while one lives the program is not idle. A service thread (a device reader) runs until
// it is told to stop: the program may be idle while it runs, but the exit stops it and
// joins it like any task, before the static objects it may use are destroyed.
#pragma once
#include <cstdint>

namespace plat {

using thread_routine = void (*)(void* arg);

enum class thread_priority { normal, below_normal };
enum class thread_kind { task, service };

// Starts `routine(arg)` on a new detached-but-tracked thread. Returns false when the
// thread could not be created (it is not retried).
bool start_thread(thread_routine routine, void* arg, thread_priority priority,
                  thread_kind kind = thread_kind::task);

// Number of task threads started by start_thread that have not yet returned.
int live_threads();
// Every thread started by start_thread that has not yet returned, service threads
// included: what the exit waits for, and what keeps it from destroying static objects.
int all_live_threads();

// Waits until every started thread (of both kinds) has returned or `bound_ms` has
// passed (real time). Returns true when none is left.
bool join_threads(int64_t bound_ms);

}  // namespace plat
