// The message queue: posting and sending, retrieval in priority order (sent, posted,
// quit, input, paint, timer), translation of keys into characters, dispatch, the idle
// wait, and the wait helper for a user-interface thread that waits on a worker.
//
// The user's input has a queue of its own, handed out after the posted messages: a
// command a menu posts as it closes is handled before the keys typed after it, and a
// key goes to the window that has the keyboard when it is taken, not when it came (a
// Tab handled first moves the focus, and what follows goes to the next field).
//
// A loop that always finds a message (commands posted as fast as they are handled)
// never falls idle, where real input is read and the screen brought up to date. So a
// message loop's retrieval (get_message, or peek_message of every message with PM_REMOVE
// and no filter) with a presenter looks at it when it has not for kInputLookInterval:
// it shows what changed, takes the input that has come (queued behind the posted
// messages until they have held it back for kInputOverdue), and then paints each window
// waiting for a paint once before the posted messages.
//
// The user's switch to another window waits in the input queue too; a message loop's
// retrieval makes it as it comes to it, and the input behind it waits for it.
//
// dispatch_message delivers no input (keys, mouse), no WM_COMMAND and no WM_SYSCOMMAND
// to a window whose top-level window is disabled (held_off).
//
// Input kept for a worker's dialog (keep_input) is held at most kInputKeptLimitMs after
// the last hold began, whatever the worker does meanwhile: a worker that waits on
// something slow must not leave every key and click, a window's close included,
// unanswered with no end. While held, the screen shows the wait cursor
// (capture_cursor.cpp).
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/sys/clock.h"
#include "platform/ui/input.h"
#include "platform/ui/keys.h"
#include "platform/ui/presenter.h"
#include "platform/ui/queue.h"
#include "platform/ui/timer.h"
#include "platform/ui/ui_state.h"

namespace plat {

using namespace ui_detail;

namespace {

// Under the virtual clock time moves only when a test moves it, so a wait for a timer
// looks again every few real milliseconds instead of sleeping until the due time.
constexpr int64_t kVirtualRecheckMs = 5;

// The longest a loop goes without reading real input and showing what changed, however
// much work is queued (real time: the user's input runs on the real clock). Long beside
// a handler's turn, so that the screen's events are seldom taken in the middle of a
// dialog's own posted work (docs/decisions.md).
constexpr auto kInputLookInterval = std::chrono::milliseconds(250);
constexpr auto kInputOverdue = 2 * kInputLookInterval;

// The longest input is kept for a worker's dialog (the clock's milliseconds): well beyond
// the printer list's bound (some 3 s, platform/print) and the Print dialog's preparation
// after it, so that the dialog still takes the keys typed after Ctrl+P from a print
// server that does not answer, on a loaded machine too (at 5 s the keys were at times
// let go just before the dialog asked for them).
constexpr int64_t kInputKeptLimitMs = 8000;

// The looks at the presenter of this thread (only the user-interface thread looks).
struct InputLooks {
  std::chrono::steady_clock::time_point last{};
  bool looking = false;
  // Since when posted messages, found at every retrieval, have held back input that
  // could go (input_overdue); none when the last retrieval found nothing held back.
  std::optional<std::chrono::steady_clock::time_point> held_since;
  // After a look, the windows waiting for a paint are painted before the posted
  // messages (each once in the turn, so that one that keeps asking cannot hold the
  // queue up).
  bool paint_turn = false;
  std::vector<Wnd> painted;
};
thread_local InputLooks t_looks;

// A retrieval by a message loop: every window, every message, taken off the queue.
bool loop_retrieval(Wnd filter, uint32_t min, uint32_t max, unsigned remove) {
  return !filter && min == 0 && max == 0 && (remove & PM_REMOVE);
}

void note_input_read() { t_looks.last = std::chrono::steady_clock::now(); }

// On the user-interface thread with a presenter, when input was last read longer ago
// than the interval: shows what changed, reads the input that has come (the
// presenter's read_events), and opens a paint turn.
void look_at_input_if_due() {
  Presenter* p = S().presenter.load();
  if (!p || t_looks.looking || !is_ui_thread()) return;
  if (std::chrono::steady_clock::now() - t_looks.last < kInputLookInterval) return;
  t_looks.looking = true;  // input handlers that peek do not look again inside
  note_input_read();
  flush_presenter();
  p->read_events();
  t_looks.looking = false;
  t_looks.paint_turn = true;
  t_looks.painted.clear();
}

// The next paint of a paint turn: a window that waits for its paint and was not
// painted yet in this turn (one that asked again inside its own paint is passed over,
// not the end of the turn, so the windows after it get theirs); the turn ends when
// there is none. Lock held.
Wnd paint_turn_window() {
  if (!t_looks.paint_turn) return nullptr;
  if (Wnd w = find_paint_window(nullptr, &t_looks.painted)) {
    t_looks.painted.push_back(w);
    return w;
  }
  t_looks.paint_turn = false;
  t_looks.painted.clear();
  return nullptr;
}

bool is_char_message(uint32_t msg) { return msg == WM_CHAR || msg == WM_SYSCHAR; }

bool in_range(uint32_t msg, uint32_t min, uint32_t max) {
  return (min == 0 && max == 0) || (msg >= min && msg <= max);
}

bool for_filter(Wnd filter, Wnd wnd) { return !filter || wnd == filter || (wnd && is_child(filter, wnd)); }

// A key posted to a window that has gone since goes to the window that has the
// keyboard now; with none, it is dropped, its key state still taken into account, so
// that no key stays down for want of a window to hear its release. False when dropped.
// Lock held.
bool rebind_orphan_key(Msg& m) {
  if (!m.wnd || !is_key_message(m.message) || find(m.wnd)) return true;
  m.wnd = keyboard_target();
  if (m.wnd) return true;
  update_key_state_on_removal(m);
  return false;
}

// The first posted message in the range and for the filter window; taken off the
// queue with PM_REMOVE. Lock held.
bool take_posted(Msg* out, Wnd filter, uint32_t min, uint32_t max, unsigned remove) {
  auto& q = S().posted;
  for (auto it = q.begin(); it != q.end(); ++it) {
    while (it != q.end() && !rebind_orphan_key(*it)) it = q.erase(it);
    if (it == q.end()) break;
    if (!in_range(it->message, min, max) || !for_filter(filter, it->wnd)) continue;
    *out = *it;
    if (remove & PM_REMOVE) {
      update_key_state_on_removal(*it);
      q.erase(it);
    }
    return true;
  }
  return false;
}

// What a retrieval found: a message to hand out, or the user's switch to another
// window, to be made before anything behind it is looked at (peek_impl).
enum class Found { nothing, message, activation };

// The first input message in the range and for the filter window. A key or a character
// goes to the window that has the keyboard as it is taken; with none, one being taken
// (by a retrieval without a filter window) is dropped, its key state still applied, and
// one only looked at, or left by a filter window, stays for later. An activation is
// taken by a message loop's retrieval only; the input behind it waits for it, since the
// keyboard it is bound to is the one the activation gives (*how tells which). Lock held.
Found take_input(Msg* out, Wnd filter, uint32_t min, uint32_t max, unsigned remove, UiState::Activation* how) {
  auto& q = S().input;
  for (auto it = q.begin(); it != q.end();) {
    if (it->activation != UiState::Activation::none) {
      if (!loop_retrieval(filter, min, max, remove)) return Found::nothing;
      *out = it->msg;
      *how = it->activation;
      q.erase(it);
      return Found::activation;
    }
    Msg m = it->msg;
    if (!in_range(m.message, min, max)) {
      ++it;
      continue;
    }
    if (!m.wnd) m.wnd = keyboard_target();
    if (!m.wnd && !filter && (remove & PM_REMOVE)) {
      update_key_state_on_removal(m);
      it = q.erase(it);
      continue;
    }
    if (!m.wnd || !for_filter(filter, m.wnd)) {
      ++it;
      continue;
    }
    *out = m;
    if (remove & PM_REMOVE) {
      update_key_state_on_removal(m);
      q.erase(it);
    }
    return Found::message;
  }
  return Found::nothing;
}

// For a message loop's retrieval: whether input goes before the posted messages, which
// it does once posted messages have held it back at every retrieval for kInputOverdue,
// so that a loop that always finds posted work still hands out the user's keys. The
// time counts from the first retrieval that found posted messages ahead of input that
// could go, and starts again whenever a retrieval finds none ahead (the input then goes
// in its turn) or the input is kept or taken. The age of the input itself does not
// count: a command posted in answer to input (a menu's command, posted as its Return
// is handled, however long that takes), or what a dialog posts as kept input is let go
// for it, is handled before the input typed after, unless it floods. Lock held.
bool input_overdue() {
  auto& since = t_looks.held_since;
  if (S().posted.empty() || input_held() || S().input.empty()) {
    since.reset();
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!since) since = now;
  return now - *since >= kInputOverdue;
}

Msg made_message(Wnd wnd, uint32_t message) {
  Msg m;
  m.wnd = wnd;
  m.message = message;
  m.time = uint32_t(now_ms());
  m.pt = S().cursor_pos;
  return m;
}

// Overdue input, taken before the posted messages; its wait starts again. Lock held.
Found take_overdue_input(Msg* out, UiState::Activation* how) {
  // The character a key just taken types stays right behind it (translate_message puts
  // it at the front of the posted messages), overdue input or not.
  if (is_char_message(S().posted.front().message)) return Found::nothing;
  const Found found = take_input(out, nullptr, 0, 0, PM_REMOVE, how);
  if (found != Found::nothing) t_looks.held_since.reset();
  return found;
}

Found find_message(Msg* out, Wnd filter, uint32_t min, uint32_t max, unsigned remove, UiState::Activation* how) {
  service_sends();
  Guard g;
  const bool loop = loop_retrieval(filter, min, max, remove);
  if (loop) {
    if (Wnd w = paint_turn_window()) {
      *out = made_message(w, WM_PAINT);
      return Found::message;
    }
    if (input_overdue())
      if (Found found = take_overdue_input(out, how); found != Found::nothing) return found;
  }
  if (take_posted(out, filter, min, max, remove)) return Found::message;
  if (S().quit) {
    *out = made_message(nullptr, WM_QUIT);
    out->wparam = WParam(intptr_t(S().quit_code));
    if (remove & PM_REMOVE) S().quit = false;
    return Found::message;
  }
  if (!input_held())
    if (Found found = take_input(out, filter, min, max, remove, how); found != Found::nothing) return found;
  if (in_range(WM_PAINT, min, max)) {
    if (Wnd w = find_paint_window(filter)) {
      *out = made_message(w, WM_PAINT);
      return Found::message;
    }
  }
  if (in_range(WM_TIMER, min, max) && take_due_timer(filter, remove & PM_REMOVE, out)) return Found::message;
  return Found::nothing;
}

// The next message, after the user's switches to other windows that come before it are
// made (with the lock let go: they call window procedures).
bool next_message(Msg* out, Wnd filter, uint32_t min, uint32_t max, unsigned remove) {
  for (;;) {
    UiState::Activation how = UiState::Activation::none;
    const Found found = find_message(out, filter, min, max, remove, &how);
    if (found != Found::activation) return found == Found::message;
    apply_activation(out->wnd, how);
  }
}

// A message taken from the queue becomes the one being handled: its cursor position
// and time are what get_message_pos and get_message_time answer from then on.
bool peek_impl(Msg* out, Wnd filter, uint32_t min, uint32_t max, unsigned remove) {
  if (loop_retrieval(filter, min, max, remove)) look_at_input_if_due();
  if (!next_message(out, filter, min, max, remove)) return false;
  if (remove & PM_REMOVE) {
    Guard g;
    S().message_pos = out->pt;
    S().message_time = out->time;
  }
  return true;
}

// The clock reading at which kept input lapses; false when none is kept. Lock held.
bool input_hold_ends(int64_t* at) {
  if (!input_held()) return false;
  *at = S().input_kept_until;
  return true;
}

// Sleeps until something may have arrived: a post or send (the waker), real input (the
// presenter), the next timer, the end of the input's hold, or `limit_ms` of the clock.
void idle_wait(uint64_t seen, int64_t limit_ms) {
  int64_t timeout = limit_ms;
  auto wake_at = [&timeout](int64_t due) {
    int64_t until = std::max<int64_t>(0, due - now_ms());
    timeout = timeout < 0 ? until : std::min(timeout, until);
  };
  int64_t due;
  if (next_timer_due(&due)) wake_at(due);
  bool held;
  {
    Guard g;
    held = input_hold_ends(&due);
  }
  if (held) wake_at(due);
  if (timeout >= 0 && virtual_clock_on()) timeout = std::min(timeout, kVirtualRecheckMs);
  if (Presenter* p = S().presenter.load()) {
    p->wait_events(timeout);
    note_input_read();
  } else {
    S().waker.wait(seen, timeout);
  }
}

// A WM_PAINT is made while its window's surface is free, but a worker may take the
// surface before it is dispatched (a redraw pass between two panes, woken loop and pass
// racing): the paint then waits for the worker's release_dc, which wakes the loop and
// makes the message again, rather than the user-interface thread waiting for the rest
// of the pass. The surface is held from here to the end of the handler, so that the
// handler's own begin_paint cannot meet the worker either.
LResult dispatch_paint(const Msg* msg) {
  std::shared_ptr<SurfaceBox> box;
  {
    Guard g;
    WndRec* w = find(msg->wnd);
    WndRec* top = w ? top_of(w) : nullptr;
    if (top) box = top->surface;
  }
  if (box && !try_lock_surface(*box)) return 0;
  struct release {
    SurfaceBox* box;
    ~release() {
      if (box) unlock_surface(*box);
    }
  } held{box.get()};
  paint_prepare(msg->wnd);
  return call_proc(msg->wnd, msg->message, msg->wparam, msg->lparam);
}

// Input and commands queued for a window whose top-level window is disabled are not
// delivered: what was queued before a modal window disabled its owner (the command a
// menu posts once its menus have closed, a click or a key typed ahead, the screen's
// close of the window or the close its Alt+F4 posts) would otherwise act for a window
// the modal window holds off, and a control would turn it into a command of its own.
// Input is given to no disabled window in the first place, and an accelerator of a
// disabled window does nothing: the same rule, at delivery. A control
// disabled on its own (a field greyed by a check box ticked meanwhile) is left as it
// was; the window holding the mouse capture keeps its mouse messages.
bool held_off(const Msg& m) {
  const bool command = m.message == WM_COMMAND || m.message == WM_SYSCOMMAND;
  const bool key = m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST;
  const bool mouse = m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST;
  if (!m.wnd || !(command || key || mouse)) return false;
  Guard g;
  const WndRec* w = find(m.wnd);
  while (w && !is_top(*w)) w = find(w->parent);
  if (!w || !(w->style & WS_DISABLED)) return false;
  return !(mouse && S().capture == m.wnd);
}

}  // namespace

void set_ui_thread() {
  Guard g;
  S().ui_thread = std::this_thread::get_id();
  S().has_ui.store(true, std::memory_order_release);
}

bool on_ui_thread() { return is_ui_thread(); }

bool has_ui_thread() { return S().has_ui.load(std::memory_order_acquire); }

int sends_waiting() {
  Guard g;
  return int(S().inbox.size());
}

bool post_message(Wnd wnd, uint32_t msg, WParam wparam, LParam lparam) {
  return enqueue(wnd, msg, wparam, lparam);
}

bool post_thread_message(uint32_t msg, WParam wparam, LParam lparam) {
  return enqueue(nullptr, msg, wparam, lparam);
}

void post_quit_message(int exit_code) {
  {
    Guard g;
    S().quit = true;
    S().quit_code = exit_code;
  }
  wake_ui();
}

LResult send_message(Wnd wnd, uint32_t msg, WParam wparam, LParam lparam) {
  if (!is_window(wnd)) return 0;
  return run_on_ui([=]() -> LResult { return call_proc(wnd, msg, wparam, lparam); });
}

bool peek_message(Msg* msg, Wnd filter, uint32_t min, uint32_t max, unsigned remove) {
  if (!msg) return false;
  if (filter && !is_window(filter)) return false;
  if (peek_impl(msg, filter, min, max, remove)) return true;
  flush_presenter();
  return false;
}

int get_message(Msg* msg, Wnd filter, uint32_t min, uint32_t max) {
  if (!msg) return -1;
  for (;;) {
    if (filter && !is_window(filter)) return -1;
    const uint64_t seen = S().waker.current();
    if (peek_impl(msg, filter, min, max, PM_REMOVE)) return msg->message == WM_QUIT ? 0 : 1;
    flush_presenter();
    idle_wait(seen, -1);
  }
}

void wait_message(int64_t timeout_ms) {
  const uint64_t seen = S().waker.current();
  if (queue_has_work()) return;
  flush_presenter();
  idle_wait(seen, timeout_ms);
}

Point get_message_pos() {
  Guard g;
  return S().message_pos;
}

uint32_t get_message_time() {
  Guard g;
  return S().message_time;
}

bool queue_has_work() {
  Guard g;
  if (!S().posted.empty() || S().quit || !S().inbox.empty()) return true;
  if (!input_held() && !S().input.empty()) return true;
  if (find_paint_window(nullptr)) return true;
  int64_t due;
  return next_timer_due(&due) && due <= now_ms();
}

bool translate_message(const Msg* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return false;
  const bool shift = get_key_state(VK_SHIFT) < 0;
  const bool ctrl = get_key_state(VK_CONTROL) < 0;
  const bool caps = get_key_state(VK_CAPITAL) & 1;
  char16_t ch = char_for_key(int(msg->wparam), shift, caps, ctrl);
  if (!ch) return false;
  Msg m = *msg;
  m.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  m.wparam = ch;
  {
    Guard g;
    // The character comes next, for the window its key went to, before whatever the
    // key's handling posts and before the input typed after it.
    S().posted.push_front(m);
  }
  wake_ui();
  return true;
}

LResult dispatch_message(const Msg* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lparam) {
    TimerProc proc;
    {
      Guard g;
      proc = timer_proc_of(msg->wnd, msg->wparam);
    }
    // Only a live timer's own procedure is called, never an address from a message.
    if (!proc || LParam(reinterpret_cast<intptr_t>(proc)) != msg->lparam) return 0;
    proc(msg->wnd, WM_TIMER, msg->wparam, uint32_t(now_ms()));
    return 0;
  }
  if (!msg->wnd || held_off(*msg)) return 0;
  if (msg->message == WM_PAINT) return dispatch_paint(msg);
  return call_proc(msg->wnd, msg->message, msg->wparam, msg->lparam);
}

bool wait_servicing_sends(const std::function<bool()>& done, int64_t timeout_ms) {
  const int64_t start = now_ms();
  if (!is_ui_thread()) {
    while (!done()) {
      if (timeout_ms >= 0 && now_ms() - start >= timeout_ms) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  for (;;) {
    const uint64_t seen = S().waker.current();
    service_sends();
    if (done()) return true;
    if (timeout_ms >= 0 && now_ms() - start >= timeout_ms) return false;
    // `done` is not signalled to us: look again soon, or at once when a send arrives.
    S().waker.wait(seen, 2);
  }
}

// Each hold that begins moves the lapse on: the bound counts from the last of them.
void keep_input(bool keep) {
  {
    Guard g;
    S().input_kept = std::max(0, S().input_kept + (keep ? 1 : -1));
    if (keep) S().input_kept_until = now_ms() + kInputKeptLimitMs;
  }
  wake_ui();
}

bool ui_detail::input_held() { return S().input_kept > 0 && now_ms() < S().input_kept_until; }

void ui_reset() {
  std::deque<std::shared_ptr<SentItem>> pending;
  std::vector<Dc> dcs;
  {
    Guard g;
    UiState& s = S();
    pending.swap(s.inbox);
    for (auto& [dc, entry] : s.dcs) dcs.push_back(dc);
    s.dcs.clear();
    s.wnds.clear();
    s.tops.clear();
    s.classes.clear();
    s.posted.clear();
    s.input.clear();
    s.input_kept = 0;
    s.input_kept_until = 0;
    s.typed_for = nullptr;
    s.following_screen = nullptr;
    s.quit = false;
    s.quit_code = 0;
    s.timers.clear();
    s.next_thread_timer = 1;
    s.focus = s.active = s.capture = nullptr;
    s.cursor = nullptr;
    s.cursor_pos = Point{};
    s.message_pos = Point{};
    s.message_time = 0;
    s.key_sync.fill(0);
    s.key_async.fill(0);
    s.alt_alone = false;
    s.drag = BarDrag{};
    s.menus.clear();
    s.accels.clear();
    s.drops.clear();
    s.modal_results.clear();
    s.screen = Rect{0, 0, 1024, 768};
    s.work = s.screen;
    s.frames_by_manager = false;
    s.usual_frame = FrameExtents{};
    s.modal_idle_hook = nullptr;
    s.popup_chooser = nullptr;
    s.message_box_hook = nullptr;
    s.has_ui.store(false);
    s.ui_thread = std::thread::id();
  }
  t_looks.held_since.reset();
  install_presenter(nullptr);
  for (Dc dc : dcs) delete_dc(dc);
  for (auto& item : pending) {
    {
      std::lock_guard<std::mutex> lock(item->m);
      item->done = true;
      item->result = 0;
    }
    item->cv.notify_all();
  }
  S().waker.notify();
}

}  // namespace plat
