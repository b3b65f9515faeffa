// The signals that ask a program to end (end_signals.h): blocked everywhere, taken by
// one waiting thread with sigwaitinfo, so nothing runs in an asynchronous handler.
//
// Only those the process did not inherit as ignored. An ignored disposition survives
// exec, and that is how nohup and a shell's background job ask a program to outlive its
// terminal or the Ctrl+C typed in it; a blocked signal is queued instead of discarded,
// so blocking an ignored one and waiting for it would undo that. The dispositions are
// read once, at the first block, while the process has one thread and nothing of ours
// has changed them.
//
// A second signal ends the process from the waiting thread itself: the signal's default
// action is put back and the signal is unblocked in that thread alone and raised there.
// The kernel then ends the whole process on the spot, reported as killed by the signal;
// no exit routine, static destructor or stream flush runs, so nothing can hang on a lock
// that a thread of the unfinished exit holds, and files written through a temporary copy
// (the saved tables) keep their last complete version.
#include "platform/sys/end_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace plat {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<end_request_fn> g_action{nullptr};
std::atomic<bool> g_watching{false};

// The end signals this process takes: those not inherited as ignored.
struct taken_signals {
  sigset_t set;
  bool any = false;
};

taken_signals read_inherited_dispositions() {
  taken_signals taken;
  sigemptyset(&taken.set);
  for (int sig : kEndSignals) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    sigaddset(&taken.set, sig);
    taken.any = true;
  }
  return taken;
}

const taken_signals& end_signals_taken() {
  static const taken_signals taken = read_inherited_dispositions();
  return taken;
}

[[noreturn]] void end_at_once(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);  // only if the signal was ignored from outside after all
}

void* wait_for_end_signals(void*) {
  const sigset_t set = end_signals_taken().set;
  bool asked = false;
  for (;;) {
    const int sig = sigwaitinfo(&set, nullptr);
    if (sig < 0) continue;  // EINTR: a stop and continue, or a debugger
    if (asked) end_at_once(sig);
    asked = true;
    if (end_request_fn action = g_action.load(std::memory_order_acquire)) action(sig);
  }
  return nullptr;
}

}  // namespace

void block_end_signals() { pthread_sigmask(SIG_BLOCK, &end_signals_taken().set, nullptr); }

bool watch_end_signals(end_request_fn on_request) {
  g_action.store(on_request, std::memory_order_release);
  block_end_signals();
  if (!end_signals_taken().any) return true;  // all three ignored: nothing to wait for
  if (g_watching.exchange(true)) return true;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, wait_for_end_signals, nullptr) != 0) {
    g_watching.store(false);
    pthread_sigmask(SIG_UNBLOCK, &end_signals_taken().set, nullptr);
    return false;
  }
  pthread_detach(thread);
  return true;
}

}  // namespace plat
