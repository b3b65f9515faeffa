// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP): sent to the own
// process with kill, each reaches the installed action on the waiting thread, never in
// the thread that was running, also when it came before the waiting thread started; a
// second one ends the process at once, killed by that signal. A signal the process
// inherited as ignored (as under nohup, or in a script's background job) stays ignored:
// it reaches no action and ends nothing, while the others still do. Every case runs in a
// child process (a death test): blocking the signals and the waiting thread last as long
// as the process, and ending it is what is being checked. Each child first gives the
// three signals the dispositions its case inherits, whatever the test itself inherited.
#include "platform/sys/end_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The dispositions the child "inherited": `ignored` ignored, the other end signals at
// their default action.
void inherit_dispositions(const std::vector<int>& ignored = {}) {
  for (int sig : kEndSignals) signal(sig, SIG_DFL);
  for (int sig : ignored) signal(sig, SIG_IGN);
}

[[noreturn]] void first_signal_child(int sig, bool sent_before_watching) {
  inherit_dispositions();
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
  inherit_dispositions();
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

// The child inherited `ignored` as ignored. Each is sent before the waiting thread starts,
// while it waits and once the end was asked; `other` (0: none) is sent between the last
// two and must be the action's only call. Exits kReached when so, alive.
[[noreturn]] void ignored_signal_child(const std::vector<int>& ignored, int other) {
  inherit_dispositions(ignored);
  g_main_thread = pthread_self();
  plat::block_end_signals();
  for (int sig : ignored) kill(getpid(), sig);
  if (!plat::watch_end_signals(record)) _exit(kNoThread);
  for (int sig : ignored) kill(getpid(), sig);
  if (other != 0) {
    kill(getpid(), other);
    if (!tm_test::wait_for([] { return g_calls.load() > 0; })) _exit(kNotReached);
    if (g_signal.load() != other) _exit(kWrongSignal);
    if (g_on_main_thread.load()) _exit(kOnMainThread);
  }
  for (int sig : ignored) kill(getpid(), sig);
  // An ignored signal sent to a process that blocks it in no thread is discarded within
  // kill itself: none can still be on its way to the action here.
  if (g_calls.load() != (other != 0 ? 1 : 0)) _exit(kWrongSignal);
  _exit(kReached);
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

TEST(EndSignalsDeathTest, ASignalInheritedAsIgnoredStaysIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    std::vector<int> ignored;
    int other;
    const char* how;
  } cases[] = {
      {{SIGHUP}, SIGTERM, "nohup, then the session ends"},
      {{SIGHUP}, SIGINT, "nohup, then Ctrl+C"},
      {{SIGINT}, SIGTERM, "a background job, then the session ends"},
      {{SIGINT}, SIGHUP, "a background job, then its terminal closes"},
      {{SIGTERM}, SIGHUP, "SIGTERM ignored, then the terminal closes"},
      {{SIGINT, SIGHUP}, SIGTERM, "nohup in a background job, then the session ends"},
      {{SIGTERM, SIGINT, SIGHUP}, 0, "all three ignored"},
  };
  for (const auto& c : cases)
    EXPECT_EXIT(ignored_signal_child(c.ignored, c.other), ::testing::ExitedWithCode(kReached), "") << c.how;
}

}  // namespace
