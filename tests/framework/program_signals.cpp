// The end of a program asked by a signal (shell/framework/program_signals.h), headless:
// the program's exit runs on the user-interface thread with code 0 whatever holds the
// main window disabled when the signal comes: a dialog's nested loop, a message box, a
// window that holds it disabled while the main loop runs. (Headless, a popup menu runs
// no loop of its own; a menu session's loop is driven on a screen, tests/x11.)
// A signal that came before the exit was known is answered once it is; an exit begun
// between the request and its delivery is left to go on alone.
//
// Every case runs in a child process (a death test): the signals' block and the waiting
// thread last as long as the process, and the exit ends it. The exit routine ends the
// child with kEnded when it runs on the user-interface thread with code 0. Headless, an
// idle modal loop asks the modal idle hook: the case's hook sends the signal there (the
// modal window is up and its owner disabled) and waits for the request to be queued.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/line_store.h"
#include "platform/ui/messages.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/queue.h"
#include "platform/ui/window.h"
#include "shell/framework/program_signals.h"

namespace {

// The child's exit codes.
enum child_code { kEnded = 0, kNotEnded = 2, kWrongExit = 3, kNoWindow = 4, kLeftAlone = 5 };

constexpr int kBoundMs = 20000;  // real time, for the waiting thread's answer on a loaded machine

void exit_routine(int code) { _exit(plat::on_ui_thread() && code == 0 ? kEnded : kWrongExit); }

// Waits, real time and within the bound, until something is queued for the loop.
bool request_queued() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (!plat::queue_has_work()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Handles what is queued until the bound passes with nothing more coming: the main loop
// of a program whose frame a modeless window holds disabled.
void run_main_loop() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (std::chrono::steady_clock::now() < until) {
    plat::Msg m;
    while (plat::peek_message(&m, nullptr, 0, 0, plat::PM_REMOVE)) {
      plat::translate_message(&m);
      plat::dispatch_message(&m);
    }
    plat::wait_message(50);
  }
}

plat::LResult plain_proc(plat::Wnd w, uint32_t msg, plat::WParam wp, plat::LParam lp) {
  return plat::def_window_proc(w, msg, wp, lp);
}

plat::Wnd make_window(plat::Wnd owner) {
  plat::WndClass cls;
  cls.proc = plain_proc;
  cls.name = "SignalTestWindow";
  plat::register_class(cls);
  return plat::create_window(0, "SignalTestWindow", "", plat::WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, owner, 0);
}

// What is open when the signal comes.
enum class under { dialog, message_box, modeless_holder };

// The signal is sent from the modal loop's first idle turn, the window up.
int g_signal = 0;
bool g_sent = false;

bool send_when_idle(plat::Wnd) {
  if (g_sent) return false;  // the request was delivered and did nothing: let the loop end
  g_sent = true;
  kill(getpid(), g_signal);
  return request_queued();
}

void open_and_wait(under what, plat::Wnd main) {
  plat::set_modal_idle_hook(send_when_idle);
  switch (what) {
    case under::dialog: {
      plat::Wnd dlg = make_window(main);
      plat::hold_disabled(main, dlg);
      plat::run_modal_loop(dlg, 0);
      break;
    }
    case under::message_box:
      plat::message_box(main, "Text", "Caption", plat::MB_OK);
      break;
    case under::modeless_holder: {
      plat::Wnd holder = make_window(main);
      plat::hold_disabled(main, holder);
      kill(getpid(), g_signal);
      run_main_loop();
      break;
    }
  }
}

// The program's start-up as the programs make it, then `what` open when `sig` comes;
// `early`: the signal comes before the exit is known.
[[noreturn]] void signalled_child(under what, int sig, bool early) {
  for (int s : {SIGTERM, SIGINT, SIGHUP}) signal(s, SIG_DFL);
  program_watch_end_signals();
  plat::ui_reset();
  plat::set_ui_thread();
  plat::Wnd main = make_window(nullptr);
  if (!main) _exit(kNoWindow);
  g_signal = sig;
  if (early) {
    kill(getpid(), sig);
    // Taken by the waiting thread once it is no longer pending.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    sigset_t pending;
    while (sigpending(&pending) == 0 && sigismember(&pending, sig) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    g_sent = true;
  }
  program_end_on_signal(exit_routine);
  if (early) {
    plat::hold_disabled(main, make_window(main));
    run_main_loop();
  } else {
    open_and_wait(what, main);
  }
  _exit(kNotEnded);
}

// The request is queued, then an exit begins before the loop delivers it (Quit chosen
// meanwhile): the request leaves that exit alone.
[[noreturn]] void exit_begun_child() {
  for (int s : {SIGTERM, SIGINT, SIGHUP}) signal(s, SIG_DFL);
  program_watch_end_signals();
  plat::ui_reset();
  plat::set_ui_thread();
  if (!make_window(nullptr)) _exit(kNoWindow);
  program_end_on_signal(exit_routine);
  kill(getpid(), SIGTERM);
  if (!request_queued()) _exit(kNotEnded);
  app_set_closing(1);
  plat::Msg m;
  while (plat::peek_message(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::dispatch_message(&m);
  _exit(kLeftAlone);
}

TEST(ProgramSignalsDeathTest, TheExitRunsWhateverHoldsTheMainWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    under what;
    int sig;
    const char* name;
  } cases[] = {
      {under::dialog, SIGTERM, "a dialog's nested loop"},
      {under::message_box, SIGINT, "a message box"},
      {under::modeless_holder, SIGHUP, "a window holding the main window disabled, the main loop running"},
  };
  for (const auto& c : cases)
    EXPECT_EXIT(signalled_child(c.what, c.sig, false), ::testing::ExitedWithCode(kEnded), "") << c.name;
}

TEST(ProgramSignalsDeathTest, ASignalBeforeTheStartUpIsAnsweredOnceTheExitIsKnown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(signalled_child(under::modeless_holder, SIGTERM, true), ::testing::ExitedWithCode(kEnded), "");
}

TEST(ProgramSignalsDeathTest, AnExitBegunBeforeTheRequestIsDeliveredGoesOnAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_begun_child(), ::testing::ExitedWithCode(kLeftAlone), "");
}

}  // namespace
