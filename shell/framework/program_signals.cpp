// The end of a program asked by a signal (program_signals.h).
//
// The waiting thread and the start-up meet through two flags: the signal sets `asked`,
// the start-up sets `ready` once the program's exit and the window that runs it are
// known, and whichever comes second sees the other's flag and posts the request (both
// may see it: the post itself happens once). While the exit already runs (File > Quit, a
// window closed) nothing is posted: that exit is doing what the signal asks, and a
// further signal ends the process at once.
//
// The request goes to a hidden window of its own, whose procedure calls the program's
// exit on the user-interface thread, rather than to the main window as its Quit command:
// a modal window (a dialog, a message box, the navigation window) holds the main window
// disabled, and commands for a disabled window are dropped as user input is. The hidden
// window has no owner, so no modal window disables it, and the request is no command:
// every message loop delivers it, the main loop and the nested loop of whatever dialog,
// box or menu is open, as the lost display's end is run from whichever loop found it.
#include "shell/framework/program_signals.h"

#include <atomic>

#include "core/line_store.h"
#include "platform/sys/end_signals.h"
#include "platform/ui/messages.h"
#include "platform/ui/queue.h"
#include "platform/ui/window.h"

namespace {

constexpr const char* kEndClass = "TmEndRequest";
constexpr uint32_t kEndRequest = plat::WM_APP;

std::atomic<plat::Wnd> g_window{nullptr};
std::atomic<program_exit_fn> g_exit{nullptr};
std::atomic<bool> g_ready{false};
std::atomic<bool> g_asked{false};
std::atomic<bool> g_posted{false};

void post_request() {
  if (app_is_closing() || g_posted.exchange(true)) return;
  // A window gone with its session (a test's) takes no request: the next start-up posts it.
  if (!plat::post_message(g_window.load(), kEndRequest, 0, 0)) g_posted.store(false);
}

// On the waiting thread.
void on_end_signal(int) {
  g_asked.store(true);
  if (g_ready.load()) post_request();
}

// On the user-interface thread, from whichever loop it runs. An exit begun since the
// post (Quit chosen meanwhile) is left to go on.
plat::LResult end_request_proc(plat::Wnd wnd, uint32_t msg, plat::WParam wparam, plat::LParam lparam) {
  if (msg != kEndRequest) return plat::def_window_proc(wnd, msg, wparam, lparam);
  program_exit_fn exit_routine = g_exit.load();
  if (!app_is_closing() && exit_routine) exit_routine(0);
  return 0;
}

plat::Wnd make_request_window() {
  if (plat::Wnd w = g_window.load(); w && plat::is_window(w)) return w;
  plat::WndClass cls;
  cls.proc = end_request_proc;
  cls.name = kEndClass;
  plat::register_class(cls);  // once per session: later calls find the name taken
  return plat::create_window(0, kEndClass, "", 0, 0, 0, 0, 0, nullptr, 0);
}

}  // namespace

void program_watch_end_signals() { plat::watch_end_signals(on_end_signal); }

void program_end_on_signal(program_exit_fn exit_routine) {
  g_exit.store(exit_routine);
  g_window.store(make_request_window());
  g_ready.store(true);
  if (g_asked.load()) post_request();
}
