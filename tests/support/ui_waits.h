// Workers whose questions go to the user-interface thread, and the bound on waiting for
// them.
//
// A worker's question (run_on_ui_thread, a message box, a window made) is handed to the
// window system's user-interface thread when there is one: the thread that called
// set_ui_thread or made the first window, until ui_reset. With none, it runs on the
// worker, which by making its window becomes the user-interface thread itself, and stays
// it after it has ended. That state lives in the process from test to test, so a test
// whose worker may ask sets it itself: it opens a UiSession, which makes the test's
// thread the user-interface thread (and forgets it at the end), and the runners below
// serve the questions while they wait. A worker whose question nobody serves fails the
// test with a message once its bound has passed, and is let go (the question answered
// 0, as ui_reset answers it), so that the test program goes on.
#pragma once
#include <functional>
#include <thread>

namespace tm_test {

// On the user-interface thread: runs the calls other threads handed to it, as the
// programs' own waits for a worker do (a no-op on any other thread).
void serve_ui_sends();

// After a worker's bound has passed: when calls wait for the user-interface thread,
// fails the test naming `who`, and ends those waits (each call answered 0) by
// resetting the window system. True when there were such calls.
bool release_ui_waits(const char* who);

// Joins a worker thread once `done` says it has ended, waiting at most `bound_ms` of
// real time and serving its questions meanwhile (serve_ui_sends). A worker still
// waiting for the user-interface thread then is let go (release_ui_waits); one that
// never ends stops the test program with a message naming the test, never hangs it.
void join_worker(std::thread& worker, const std::function<bool()>& done, const char* who,
                 int bound_ms = 20000);

// For a worker that will never end: stops the test program with a message naming the
// test and `who`. Joining would hang, and the worker may still use what the test is
// about to free.
[[noreturn]] void stop_for_stuck_worker(const char* who);

}  // namespace tm_test
