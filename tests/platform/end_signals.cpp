// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP): sent to the own
// process with kill, each reaches the installed action on the waiting thread, never in
// the thread that was running, also when it came before the waiting thread started; a
// second one ends the process at once, killed by that signal. Every case runs in a child
// process (a death test): blocking the signals and the waiting thread last as long as
// the process, and ending it is what is being checked.
#include "platform/sys/end_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/wait.h"

namespace {

// What the action saw, in the child.
std::atomic<int> g_signal{0};
std::atomic<int> g_calls{0};
std::atomic<bool> g_on_main_thread{true};
pthread_t g_main_thread;

void record(int sig) {
  g_on_main_thread.store(pthread_equal(pthread_self(), g_main_thread) != 0);
  g_signal.store(sig);
  g_calls.fetch_add(1);
}

// The child's exit codes: 0 when the action saw the signal on another thread.
enum child_code { kReached = 0, kNoThread = 2, kNotReached = 3, kWrongSignal = 4, kOnMainThread = 5, kAlive = 6 };

[[noreturn]] void first_signal_child(int sig, bool sent_before_watching) {
  g_main_thread = pthread_self();
  plat::block_end_signals();
  if (sent_before_watching) kill(getpid(), sig);
  if (!plat::watch_end_signals(record)) _exit(kNoThread);
  if (!sent_before_watching) kill(getpid(), sig);
  if (!tm_test::wait_for([] { return g_calls.load() > 0; })) _exit(kNotReached);
  if (g_signal.load() != sig || g_calls.load() != 1) _exit(kWrongSignal);
  _exit(g_on_main_thread.load() ? kOnMainThread : kReached);
}

// The first signal asks for the end; the program's exit takes its time (the child waits
// on), and a second signal comes meanwhile.
[[noreturn]] void second_signal_child(int first, int second) {
  g_main_thread = pthread_self();
  plat::block_end_signals();
  if (!plat::watch_end_signals(record)) _exit(kNoThread);
  kill(getpid(), first);
  if (!tm_test::wait_for([] { return g_calls.load() > 0; })) _exit(kNotReached);
  kill(getpid(), second);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  _exit(kAlive);
}

const char* name_of(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "?";
  }
}

TEST(EndSignalsDeathTest, EachSignalReachesTheActionOnTheWaitingThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    for (bool before : {false, true})
      EXPECT_EXIT(first_signal_child(sig, before), ::testing::ExitedWithCode(kReached), "")
          << name_of(sig) << (before ? ", sent before the waiting thread started" : "");
}

TEST(EndSignalsDeathTest, SecondSignalEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    int first, second;
  } cases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGHUP, SIGTERM}, {SIGTERM, SIGINT}};
  for (const auto& c : cases)
    EXPECT_EXIT(second_signal_child(c.first, c.second), ::testing::KilledBySignal(c.second), "")
        << name_of(c.first) << " then " << name_of(c.second);
}

}  // namespace
