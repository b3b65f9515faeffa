// The presenter interface: what a screen backend is told about top-level windows,
// their pixels and the cursor, how the message loop waits through it, and how input
// it delivers drives windows (a popup menu shown as a window and clicked), also while
// the loop never falls idle.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "tests/platform/ui_fixture.h"
#include "tests/support/wait.h"

using namespace plat;
using namespace ui_test;

namespace {

class FakePresenter : public Presenter {
 public:
  std::vector<std::string> events;
  std::vector<std::pair<Wnd, Rect>> updates;
  // Input a user gives, one action per wait.
  std::deque<std::function<void()>> actions;
  std::atomic<int> waits{0};

  void window_shown(Wnd w, const Rect&, const Rect&) override { events.push_back("shown " + window_text(w)); }
  void window_hidden(Wnd w) override { events.push_back("hidden " + window_text(w)); }
  void window_moved(Wnd w, const Rect& r, const Rect&) override {
    events.push_back("moved " + window_text(w) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height()));
  }
  void window_retitled(Wnd, const std::u16string& t) override {
    events.push_back("title " + std::string(t.begin(), t.end()));
  }
  void window_destroyed(Wnd) override { events.push_back("destroyed"); }
  void surface_updated(Wnd w, const Rect& r) override { updates.emplace_back(w, r); }
  void cursor_changed(Cursor c) override { events.push_back("cursor " + std::to_string(cursor_id(c))); }

  void wait_events(int64_t timeout_ms) override {
    ++waits;
    if (!actions.empty()) {
      auto a = actions.front();
      actions.pop_front();
      a();
      return;
    }
    std::unique_lock<std::mutex> lock(m_);
    if (timeout_ms < 0) {
      cv_.wait(lock, [&] { return woken_; });
    } else {
      cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return woken_; });
    }
    woken_ = false;
  }
  void wake() override {
    {
      std::lock_guard<std::mutex> lock(m_);
      woken_ = true;
    }
    cv_.notify_all();
  }
  // Input that comes while the loop is busy: played at the next read.
  std::deque<std::function<void()>> busy_input;
  void read_events() override {
    if (busy_input.empty()) return;
    auto a = busy_input.front();
    busy_input.pop_front();
    a();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool woken_ = false;
};

class UiPresenter : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    set_presenter(&fake_);
  }
  void TearDown() override {
    set_presenter(nullptr);
    UiTest::TearDown();
  }
  FakePresenter fake_;
};

TEST_F(UiPresenter, TopLevelWindowsAreReported) {
  Wnd w = top("Frame", WS_OVERLAPPEDWINDOW, Rect{0, 0, 300, 200});
  Wnd c = child(w, 1, Rect{0, 0, 10, 10});
  show_window(w, SW_SHOW);
  set_window_text(w, "Frame 2");
  set_window_text(c, "child titles are not reported");
  move_window(w, 10, 10, 320, 240, true);
  show_window(w, SW_HIDE);
  destroy_window(w);
  EXPECT_EQ(fake_.events, (std::vector<std::string>{"shown Frame", "title Frame 2", "moved Frame 2 320x240",
                                                    "hidden Frame 2", "destroyed"}));
}

TEST_F(UiPresenter, PaintedAreasAreReportedWhenTheLoopFallsIdle) {
  Wnd w = top("W", WS_POPUP | WS_VISIBLE, Rect{0, 0, 100, 80});
  tm_test::run_until_idle();
  fake_.updates.clear();
  Dc dc = get_dc(w);
  Brush b = create_solid_brush(rgb(1, 2, 3));
  fill_rect(dc, Rect{10, 10, 20, 20}, b);
  delete_object(b);
  release_dc(w, dc);
  EXPECT_TRUE(fake_.updates.empty()) << "nothing is reported before the loop is idle";
  tm_test::run_until_idle();
  ASSERT_EQ(fake_.updates.size(), 1u);
  EXPECT_EQ(fake_.updates[0].first, w);
  EXPECT_EQ(fake_.updates[0].second, (Rect{0, 0, 100, 80})) << "the window context covers the client area";
  std::vector<uint32_t> px;
  with_window_surface(w, [&](const Surface& s) { px.push_back(s.at(15, 15)); });
  EXPECT_EQ(px, (std::vector<uint32_t>{pixel_of(rgb(1, 2, 3))}));
}

// Focus going back and forth between two windows framed by the window manager copies
// nothing to the screen: their looks do not depend on it. Windows that draw their own
// caption show the change there.
TEST_F(UiPresenter, ActivationRedrawsOnlyACaptionTheWindowDrawsItself) {
  for (bool manager : {true, false}) {
    SCOPED_TRACE(manager ? "frames by the manager" : "own frames");
    set_frames_by_manager(manager, manager ? FrameExtents{1, 20, 1, 5} : FrameExtents{});
    Wnd one = top("One", WS_OVERLAPPEDWINDOW | WS_VISIBLE, Rect{0, 0, 300, 200});
    Wnd two = top("Two", WS_OVERLAPPEDWINDOW | WS_VISIBLE, Rect{50, 50, 350, 250});
    tm_test::run_until_idle();
    fake_.updates.clear();
    for (int i = 0; i < 5; ++i) {
      set_active_window(one);
      tm_test::run_until_idle();
      set_active_window(two);
      tm_test::run_until_idle();
    }
    if (manager) {
      EXPECT_TRUE(fake_.updates.empty()) << fake_.updates.size() << " copies to the screen";
    } else {
      EXPECT_FALSE(fake_.updates.empty());
    }
    destroy_window(one);
    destroy_window(two);
  }
  set_frames_by_manager(false, FrameExtents{});
}

TEST_F(UiPresenter, CursorChangesAreReported) {
  set_cursor(load_cursor(IDC_WAIT));
  set_cursor(load_cursor(IDC_WAIT));
  std::thread worker([] { set_cursor(load_cursor(IDC_ARROW)); });  // reported by the loop
  worker.join();
  tm_test::run_until_idle();
  EXPECT_EQ(fake_.events, (std::vector<std::string>{"cursor 32514", "cursor 32512"}));
}

// While input is kept for a worker's dialog the screen shows the wait cursor, whatever
// the windows under the mouse set meanwhile; the program's own cursor comes back when
// the hold is let go, and when its bound passes.
TEST_F(UiPresenter, TheWaitCursorShowsWhileInputIsKept) {
  Wnd w = top("W", WS_POPUP | WS_VISIBLE, Rect{0, 0, 100, 80});
  set_cursor(load_cursor(IDC_ARROW));
  tm_test::run_until_idle();
  const auto shown = [&] {
    tm_test::run_until_idle();
    return fake_.events.empty() ? std::string() : fake_.events.back();
  };
  for (bool let_go : {true, false}) {
    SCOPED_TRACE(let_go ? "let go" : "bound passed");
    keep_input(true);
    EXPECT_EQ(shown(), "cursor 32514");
    EXPECT_EQ(cursor_id(shown_cursor()), IDC_WAIT);
    tm_test::mouse_move(w, 10, 10);  // the class cursor, the arrow, is set
    EXPECT_EQ(shown(), "cursor 32514") << "a window's cursor replaced the wait cursor";
    EXPECT_EQ(cursor_id(get_cursor()), IDC_ARROW) << "the program's own cursor is kept";
    if (let_go) {
      keep_input(false);
    } else {
      tm_test::advance_time(8000);
    }
    EXPECT_EQ(shown(), "cursor 32512");
    EXPECT_EQ(cursor_id(shown_cursor()), IDC_ARROW);
  }
  keep_input(false);
}

TEST_F(UiPresenter, ANewPresenterIsToldTheCurrentCursor) {
  set_cursor(load_cursor(IDC_WAIT));
  tm_test::run_until_idle();
  FakePresenter second;
  set_presenter(&second);
  tm_test::run_until_idle();
  EXPECT_EQ(second.events, (std::vector<std::string>{"cursor 32514"}));
  // A fresh window system with a fresh presenter starts from nothing as well.
  set_presenter(nullptr);
  ui_reset();
  set_ui_thread();
  FakePresenter third;
  set_presenter(&third);
  set_cursor(load_cursor(IDC_WAIT));
  tm_test::run_until_idle();
  EXPECT_EQ(third.events, (std::vector<std::string>{"cursor 32514"}));
  set_presenter(nullptr);
}

TEST_F(UiPresenter, PixelsAWorkerIsDrawingAreReportedOnceItLetsGo) {
  Wnd w = top("W", WS_POPUP | WS_VISIBLE, Rect{0, 0, 100, 80});
  tm_test::run_until_idle();
  fake_.updates.clear();
  std::atomic<bool> holding{false}, go{false};
  std::thread worker([&] {
    Dc dc = get_dc(w);
    Brush b = create_solid_brush(rgb(4, 5, 6));
    fill_rect(dc, Rect{0, 0, 10, 10}, b);
    delete_object(b);
    holding = true;
    while (!go) std::this_thread::yield();
    release_dc(w, dc);
  });
  ASSERT_TRUE(tm_test::wait_for([&] { return holding.load(); }));
  const Rect elsewhere{50, 50, 60, 60};
  invalidate_rect(w, &elsewhere, true);  // something else to show meanwhile
  tm_test::pump(5);
  EXPECT_TRUE(fake_.updates.empty()) << "a surface being drawn is not copied out";
  go = true;
  worker.join();
  tm_test::run_until_idle();
  ASSERT_FALSE(fake_.updates.empty());
  EXPECT_EQ(fake_.updates.back().first, w);
  EXPECT_EQ(tm_test::pixel_at(w, 5, 5), pixel_of(rgb(4, 5, 6)));
}

// The presenter copies pixels out without waiting for a worker: when a worker took the
// surface after the loop found it free (a redraw pass that let it go between two panes
// and took it back), the copy gives way at once instead of holding the user-interface
// thread for the rest of the pass, and the area is reported again after the release.
class CopyingPresenter : public FakePresenter {
 public:
  std::function<void()> before_copy;  // runs once, before the first copy
  std::vector<bool> copied;
  uint32_t first_pixel = 0;
  void surface_updated(Wnd w, const Rect& r) override {
    FakePresenter::surface_updated(w, r);
    if (auto once = std::exchange(before_copy, nullptr)) once();
    copied.push_back(with_window_surface_if_free(w, r, [&](const Surface& s) { first_pixel = s.at(r.left, r.top); }));
  }
};

TEST_F(UiPresenter, CopyingOutGivesWayToAWorkerThatTookTheSurfaceMeanwhile) {
  CopyingPresenter copying;
  set_presenter(&copying);
  struct restore {
    Presenter* p;
    ~restore() { set_presenter(p); }
  } restore_fake{&fake_};
  Wnd w = top("W", WS_POPUP | WS_VISIBLE, Rect{0, 0, 100, 80});
  tm_test::run_until_idle();
  copying.updates.clear();
  copying.copied.clear();
  std::atomic<bool> take{false}, holding{false}, go{false};
  std::thread worker([&] {
    while (!take) std::this_thread::yield();
    Dc dc = get_dc(w);
    Brush b = create_solid_brush(rgb(4, 5, 6));
    fill_rect(dc, Rect{0, 0, 100, 80}, b);
    delete_object(b);
    holding = true;
    while (!go) std::this_thread::yield();
    release_dc(w, dc);
  });
  copying.before_copy = [&] {
    take = true;
    while (!holding) std::this_thread::yield();
  };
  const Rect elsewhere{50, 50, 60, 60};
  invalidate_rect(w, &elsewhere, true);
  {
    std::atomic<bool> returned{false};
    std::thread watchdog([&] {
      // Should the copy wait, the worker is let go after a while: the test then fails
      // instead of hanging.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!returned && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      go = true;
    });
    tm_test::pump(5);
    EXPECT_FALSE(go.load()) << "the copy waited for the worker's drawing";
    returned = true;
    watchdog.join();
  }
  ASSERT_EQ(copying.copied, std::vector<bool>{false});
  go = true;
  worker.join();
  tm_test::run_until_idle();
  ASSERT_EQ(copying.copied.size(), 2u);
  EXPECT_TRUE(copying.copied[1]);
  EXPECT_TRUE(copying.updates[1].second.contains(Point{50, 50})) << "the area that gave way is reported again";
  EXPECT_EQ(copying.first_pixel, pixel_of(rgb(4, 5, 6)));
}

// A presenter taken away is never woken afterwards, however busily other threads post
// meanwhile, so it may be destroyed at once (a late wake would touch freed memory, which
// the address sanitizer reports).
TEST_F(UiPresenter, NoWakeReachesAPresenterOnceItIsTakenAway) {
  struct Counting : Presenter {
    std::atomic<int> wakes{0};
    void wait_events(int64_t) override {}
    void wake() override { ++wakes; }  // touches the object
  };
  Wnd w = top();
  tm_test::run_until_idle();
  std::atomic<bool> stop{false};
  std::thread poster([&] {
    while (!stop) post_message(w, WM_USER + 1, 0, 0);
  });
  for (int i = 0; i < 20000; ++i) {
    auto* p = new Counting;
    set_presenter(p);
    set_presenter(nullptr);
    delete p;
  }
  stop = true;
  poster.join();
  set_presenter(&fake_);
}

TEST_F(UiPresenter, TheLoopWaitsThroughThePresenterAndAPostWakesIt) {
  Wnd w = top();
  tm_test::run_until_idle();
  std::atomic<bool> posted{false};
  std::thread worker([&] {
    // Give the loop a chance to block first; either order must work.
    while (fake_.waits == 0 && !posted) std::this_thread::yield();
    post_message(w, WM_USER + 1, 0, 0);
    posted = true;
  });
  Msg m;
  ASSERT_EQ(get_message(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER + 1);
  worker.join();
}

TEST_F(UiPresenter, InputFromThePresenterDrivesAPopupMenuWindow) {
  Wnd w = top("Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, Rect{0, 0, 300, 200});
  set_popup_chooser(nullptr);  // a screen: the popup opens as a window
  Menu popup = create_popup_menu();
  append_menu(popup, MF_STRING, 11, "First");
  append_menu(popup, MF_STRING, 12, "Second");
  tm_test::run_until_idle();
  // The user clicks the second item of the popup window once it is up.
  fake_.actions.push_back([] {
    Wnd menu_window = find_window("PopupMenu", nullptr);
    ASSERT_NE(menu_window, nullptr);
    Point in_window{1 + 2 + 30, 1 + 2 + 20 + 10};  // border, margin, second row
    input_mouse_move(menu_window, in_window);
    input_mouse_button(menu_window, in_window, MouseButton::left, true);
    input_mouse_button(menu_window, in_window, MouseButton::left, false);
  });
  EXPECT_EQ(track_popup_menu(popup, TPM_RETURNCMD, 50, 50, w), 12u);
  EXPECT_EQ(find_window("PopupMenu", nullptr), nullptr);
  // A click outside closes it without a command.
  fake_.actions.push_back([&] {
    Wnd menu_window = find_window("PopupMenu", nullptr);
    ASSERT_NE(menu_window, nullptr);
    input_mouse_button(menu_window, Point{-20, -20}, MouseButton::left, true);
    input_mouse_button(menu_window, Point{-20, -20}, MouseButton::left, false);
  });
  EXPECT_EQ(track_popup_menu(popup, TPM_RETURNCMD, 50, 50, w), 0u);
  destroy_menu(popup);
}

// ---- A loop that never falls idle -------------------------------------------------------------

// Work posted as fast as it is handled (a live source's display steps on a slow machine):
// each command posts the next, so the queue is never empty. The flood stops by itself at
// a generous real bound, reached only when the loop never read the user's key.
constexpr auto kFloodBound = std::chrono::seconds(10);

struct Flood {
  Wnd frame = nullptr;
  Wnd box = nullptr;  // the modal window, when the key is for a modal loop
  bool on = true;
  bool ended_by_bound = false;
  std::chrono::steady_clock::time_point until;
  int paints = 0;          // of the window the key is for
  int paints_at_key = -1;  // ... when the key came
  bool key = false;
};
Flood* g_flood = nullptr;

LResult flood_proc(Wnd w, uint32_t msg, WParam wp, LParam lp) {
  Flood& f = *g_flood;
  switch (msg) {
    case WM_USER:
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // the command's work
      if (f.on && std::chrono::steady_clock::now() > f.until) {
        f.on = false;
        f.ended_by_bound = true;
      }
      if (f.on) post_message(w, WM_USER, 0, 0);
      return 0;
    case WM_PAINT:
      if (w == (f.box ? f.box : f.frame)) ++f.paints;
      break;
    case WM_KEYDOWN:
      if (wp != VK_ESCAPE) break;
      f.key = true;
      f.paints_at_key = f.paints;
      f.on = false;
      if (w == f.box) end_modal(w, 7);
      return 0;
    default:
      break;
  }
  return def_window_proc(w, msg, wp, lp);
}

// The main loop and a modal loop, each with the queue full of posted work: the window
// is painted and the key the presenter brings is taken while the work still comes.
TEST_F(UiPresenter, ALoopThatNeverFallsIdleStillPaintsAndTakesTheUsersKey) {
  WndClass c;
  c.name = "Flooded";
  c.proc = flood_proc;
  c.background_sys_color = COLOR_WINDOW;
  ASSERT_NE(register_class(c), 0);
  for (const bool modal : {false, true}) {
    SCOPED_TRACE(modal ? "modal loop" : "main loop");
    Flood f;
    g_flood = &f;
    f.frame = create_window(0, "Flooded", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0);
    if (modal)
      f.box = create_window(0, "Flooded", "Box", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 200, 100, f.frame, 0);
    set_active_window(modal ? f.box : f.frame);
    set_focus(modal ? f.box : f.frame);
    tm_test::run_until_idle();
    f.paints = 0;
    // The user presses Escape: it comes with the first input the presenter is asked for,
    // at a wait or at a read while the loop is busy.
    auto pressed = std::make_shared<bool>(false);
    auto escape = [pressed] {
      if (*pressed) return;
      *pressed = true;
      input_key(VK_ESCAPE, true);
      input_key(VK_ESCAPE, false);
    };
    fake_.actions.push_back(escape);
    fake_.busy_input.push_back(escape);
    invalidate_rect(modal ? f.box : f.frame, nullptr, true);
    f.until = std::chrono::steady_clock::now() + kFloodBound;
    post_message(f.frame, WM_USER, 0, 0);
    if (modal) {
      EXPECT_EQ(run_modal_loop(f.box, -1), 7);
    } else {
      Msg m;
      while (!f.key && get_message(&m, nullptr, 0, 0) > 0) {
        translate_message(&m);
        dispatch_message(&m);
      }
    }
    EXPECT_TRUE(f.key);
    EXPECT_FALSE(f.ended_by_bound) << "the key was read only once the posted work had stopped coming";
    EXPECT_GT(f.paints_at_key, 0) << "the window was not painted while the work came";
    f.on = false;
    fake_.actions.clear();
    fake_.busy_input.clear();
    tm_test::run_until_idle();
    destroy_window(f.frame);
    g_flood = nullptr;
  }
}

// Under the same flood, a window that asks to be painted again inside its own paint (a
// picture drawn in steps) is painted once per look, and the windows after it (a dialog
// over it) get their paint too while the work still comes.
struct Repaints {
  Wnd frame = nullptr, dialog = nullptr;
  bool on = true;
  std::chrono::steady_clock::time_point until;
  int frame_paints = 0, dialog_paints = 0;
};
Repaints* g_repaints = nullptr;

LResult repaint_proc(Wnd w, uint32_t msg, WParam wp, LParam lp) {
  Repaints& r = *g_repaints;
  switch (msg) {
    case WM_USER:
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (r.on && (r.dialog_paints > 0 || std::chrono::steady_clock::now() > r.until)) r.on = false;
      if (r.on) post_message(w, WM_USER, 0, 0);
      return 0;
    case WM_PAINT: {
      PaintStruct ps;
      begin_paint(w, &ps);
      end_paint(w, &ps);
      if (w == r.frame) {
        ++r.frame_paints;
        if (r.on) invalidate_rect(w, nullptr, false);  // the next step of its picture
      } else if (r.on) {
        ++r.dialog_paints;
      }
      return 0;
    }
    default:
      break;
  }
  return def_window_proc(w, msg, wp, lp);
}

TEST_F(UiPresenter, UnderAFloodEachWindowWaitingForAPaintIsPaintedInTurn) {
  WndClass c;
  c.name = "Repainting";
  c.proc = repaint_proc;
  c.background_sys_color = COLOR_WINDOW;
  ASSERT_NE(register_class(c), 0);
  Repaints r;
  g_repaints = &r;
  r.frame = create_window(0, "Repainting", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0);
  r.dialog = create_window(0, "Repainting", "Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 200, 100, r.frame, 0);
  r.on = false;
  tm_test::run_until_idle();
  r.on = true;
  invalidate_rect(r.frame, nullptr, false);
  invalidate_rect(r.dialog, nullptr, false);
  r.until = std::chrono::steady_clock::now() + kFloodBound;
  post_message(r.frame, WM_USER, 0, 0);
  Msg m;
  while (r.on && get_message(&m, nullptr, 0, 0) > 0) dispatch_message(&m);
  EXPECT_GT(r.dialog_paints, 0) << "the dialog got no paint while the work came";
  EXPECT_GT(r.frame_paints, 0);
  r.on = false;
  tm_test::run_until_idle();
  destroy_window(r.frame);
  g_repaints = nullptr;
}

}  // namespace
