// The end of a program asked by a signal (program_signals.h).
//
// The waiting thread and the start-up meet through two flags: the signal sets `asked`,
// the start-up sets `ready` once the main window is known, and whichever comes second
// sees the other's flag and posts the quit (both may see it: the post itself happens
// once). While the exit already runs (File > Quit, a window closed) nothing is posted:
// that exit is doing what the signal asks, and a further signal ends the process at once.
#include "shell/framework/program_signals.h"

#include <atomic>

#include "core/line_store.h"
#include "platform/sys/end_signals.h"
#include "platform/ui/queue.h"

namespace {

std::atomic<plat::Wnd> g_window{nullptr};
std::atomic<uint32_t> g_message{0};
std::atomic<plat::WParam> g_wparam{0};
std::atomic<bool> g_ready{false};
std::atomic<bool> g_asked{false};
std::atomic<bool> g_posted{false};

void post_quit() {
  if (app_is_closing() || g_posted.exchange(true)) return;
  plat::post_message(g_window.load(), g_message.load(), g_wparam.load(), 0);
}

// On the waiting thread.
void on_end_signal(int) {
  g_asked.store(true);
  if (g_ready.load()) post_quit();
}

}  // namespace

void program_watch_end_signals() { plat::watch_end_signals(on_end_signal); }

void program_quit_on_end_signal(plat::Wnd main_window, uint32_t message, plat::WParam wparam) {
  g_window.store(main_window);
  g_message.store(message);
  g_wparam.store(wparam);
  g_ready.store(true);
  if (g_asked.load()) post_quit();
}
