// Windows held under modal windows: whatever asks to bring such a window forward (a click
// on it, the screen's activation, code that activates it or sets the focus in it), the
// innermost modal window holding it comes forward instead: it becomes active, takes the
// keys, and the presenter is asked to give it the screen's focus. A window merely owned
// by the held one (a non-modal window beside the modal one) never does.
#include <string>
#include <vector>

#include "tests/platform/ui_fixture.h"

using namespace plat;
using namespace ui_test;

namespace {

// Records the windows the window system asks the screen to give the focus to, and for
// each whether it is the window the screen gave the keyboard itself (activation_by_screen),
// which a presenter does not answer.
class ActivationRecorder : public Presenter {
 public:
  std::vector<Wnd> activated;
  std::vector<bool> following;
  void window_activated(Wnd w) override {
    activated.push_back(w);
    following.push_back(activation_by_screen() == w);
  }
  void wait_events(int64_t) override {}
  void wake() override {}
};

// One window opened over the main window (index 0): its owner, and whether it is modal
// (it holds its owner disabled while it is open, as dialogs and message boxes do).
struct Opened {
  int owner;
  bool modal;
};

struct Arrangement {
  const char* name;
  std::vector<Opened> opened;  // in the order they open; window i + 1
  int start;                   // the window active before the user acts (-1: the last opened)
  int target;                  // the window the user (or the code) brings forward
  int front;                   // the window expected to come forward
};

enum class Path { click, screen_activation, set_active_by_code, set_focus_by_code };
const char* path_name(Path p) {
  switch (p) {
    case Path::click: return "a click on it";
    case Path::screen_activation: return "the screen's activation (a window manager's FocusIn)";
    case Path::set_active_by_code: return "set_active_window by code";
    case Path::set_focus_by_code: return "set_focus on its child by code";
  }
  return "";
}

class UiFocusUnderModal : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    set_presenter(&screen_);
  }
  void TearDown() override {
    for (Wnd w : top_level_windows()) destroy_window(w);
    set_presenter(nullptr);
    UiTest::TearDown();
  }

  // Opens the arrangement: the main window, then each window over its owner, each with
  // one child control that can take the focus.
  void open(const Arrangement& a) {
    windows_.clear();
    kids_.clear();
    windows_.push_back(top("Main"));
    for (size_t i = 0; i < a.opened.size(); ++i) {
      const Opened& o = a.opened[i];
      const std::string title = "Window " + std::to_string(i + 1);
      Wnd w = create_window(0, kRecClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 150 + 20 * int(i),
                            150 + 20 * int(i), 300, 200, windows_[size_t(o.owner)], 0);
      ASSERT_NE(w, nullptr);
      if (o.modal) hold_disabled(windows_[size_t(o.owner)], w);
      windows_.push_back(w);
    }
    for (Wnd w : windows_) kids_.push_back(child(w, 7, Rect{10, 10, 60, 30}));
    if (a.start >= 0) set_active_window(windows_[size_t(a.start)]);
    tm_test::run_until_idle();
  }

  void act(Path p, Wnd target, Wnd kid) {
    switch (p) {
      case Path::click:
        input_mouse_button(target, Point{40, 60}, MouseButton::left, true);
        input_mouse_button(target, Point{40, 60}, MouseButton::left, false);
        break;
      case Path::screen_activation: input_activate(target); break;
      case Path::set_active_by_code: set_active_window(target); break;
      case Path::set_focus_by_code: set_focus(kid); break;
    }
    tm_test::run_until_idle();
  }

  // Whether `w` is the window or one of its children.
  static bool within(Wnd top_wnd, Wnd w) { return w && (w == top_wnd || is_child(top_wnd, w)); }

  ActivationRecorder screen_;
  std::vector<Wnd> windows_, kids_;
};

const Arrangement kArrangements[] = {
    {"a modal window owned by the main window", {{0, true}}, -1, 0, 1},
    // The map program's cursor window, then its navigation window.
    {"a non-modal window beside a modal one", {{0, false}, {0, true}}, -1, 0, 2},
    {"a non-modal window beside a modal one, the non-modal one active", {{0, false}, {0, true}}, 1, 0, 2},
    {"several windows beside a modal one", {{0, false}, {0, false}, {0, true}}, -1, 0, 3},
    // The export dialog, then its folder chooser.
    {"nested modal windows, the main window brought forward", {{0, true}, {1, true}}, -1, 0, 2},
    {"nested modal windows, the outer modal window brought forward", {{0, true}, {1, true}}, -1, 1, 2},
    {"nested modal windows with a non-modal window beside the outer one",
     {{0, true}, {1, false}, {1, true}}, -1, 0, 3},
    // A message box over the window of a modal window still open (both hold the main one).
    {"two modal windows holding the main window", {{0, true}, {0, true}}, -1, 0, 2},
    {"two modal windows holding the main window, the first one active", {{0, true}, {0, true}}, 1, 0, 2},
    // Nothing held: each window comes forward itself.
    {"a non-modal window, the main window brought forward", {{0, false}}, -1, 0, 0},
    {"a modal window of the non-modal window, the main window brought forward", {{0, false}, {1, true}}, -1, 0, 0},
    {"a modal window of the non-modal window, that window brought forward", {{0, false}, {1, true}}, 0, 1, 2},
};

TEST_F(UiFocusUnderModal, TheInnermostModalWindowComesForwardInPlaceOfTheWindowItHolds) {
  for (const Arrangement& a : kArrangements) {
    for (Path p : {Path::click, Path::screen_activation, Path::set_active_by_code, Path::set_focus_by_code}) {
      SCOPED_TRACE(std::string(a.name) + ", by " + path_name(p));
      open(a);
      if (HasFatalFailure()) return;
      const Wnd target = windows_[size_t(a.target)], front = windows_[size_t(a.front)];
      const Wnd was_active = get_active_window();
      screen_.activated.clear();
      screen_.following.clear();
      act(p, target, kids_[size_t(a.target)]);

      EXPECT_EQ(get_active_window(), front) << "active: \"" << window_text(get_active_window()) << "\"";
      EXPECT_TRUE(within(front, get_focus()))
          << "the focus is in \"" << window_text(get_ancestor(get_focus(), GA_ROOT)) << "\"";
      // The screen's focus goes where the keys go: every request names that window, and
      // the screen's activation of another window is answered even when it was active.
      for (Wnd w : screen_.activated) EXPECT_EQ(w, front) << "asked the screen for \"" << window_text(w) << "\"";
      if (p == Path::screen_activation && front != target)
        EXPECT_FALSE(screen_.activated.empty()) << "the screen's focus was left on the window held";
      if (was_active != front)
        EXPECT_FALSE(screen_.activated.empty()) << "the screen was not told of the activation";
      // Only the window the screen gave the keyboard itself is not asked for again.
      for (size_t i = 0; i < screen_.activated.size(); ++i)
        EXPECT_EQ(screen_.following[i], p == Path::screen_activation && screen_.activated[i] == target)
            << "request " << i;

      // Escape, as the user types it next, reaches the window brought forward.
      message_log().clear();
      tm_test::press_key(VK_ESCAPE);
      tm_test::run_until_idle();
      bool reached = false;
      for (const Logged& l : logged(WM_KEYDOWN)) reached = reached || within(front, l.wnd);
      EXPECT_TRUE(reached) << "Escape did not reach \"" << window_text(front) << "\"";

      for (Wnd w : top_level_windows()) destroy_window(w);
      tm_test::run_until_idle();
    }
  }
}

// A window held under a modal window that is not shown yet (between its hold and its
// showing) is not activated by anything, and the focus stays where it was.
TEST_F(UiFocusUnderModal, AWindowHeldUnderAModalWindowNotYetShownStaysInactive) {
  Wnd main = top("Main");
  Wnd kid = child(main, 7, Rect{10, 10, 60, 30});
  Wnd other = top("Other");
  Wnd modal = create_window(0, kRecClass, "Modal", WS_OVERLAPPEDWINDOW, 150, 150, 300, 200, main, 0);
  hold_disabled(main, modal);
  set_active_window(other);
  tm_test::run_until_idle();
  for (Path p : {Path::click, Path::screen_activation, Path::set_active_by_code, Path::set_focus_by_code}) {
    SCOPED_TRACE(path_name(p));
    act(p, main, kid);
    EXPECT_EQ(get_active_window(), other);
    EXPECT_TRUE(within(other, get_focus()));
  }
}

}  // namespace
