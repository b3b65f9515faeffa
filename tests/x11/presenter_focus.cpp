// The X11 presenter and the display's keyboard focus, on a private Xvfb with no window
// manager; xdotool gives a window the focus from outside, as a window manager does when
// the user activates it.
//
// - A FocusIn the program did not ask for is followed: the window becomes active, and the
//   presenter answers it with no raise and no focus request of its own (answering each
//   one made two windows activated in quick turns hand the focus to each other for
//   ever). The presenter's raise is what shows a request: the window stays under the one
//   above it. The check is made once a later request of the presenter (a new title) has
//   reached the server, so any request before it has been carried out.
// - A FocusIn on a window held under modal windows is answered: the display's focus goes
//   to the innermost modal window holding it (the one that takes the keys), never to a
//   non-modal window beside it, and the keys typed next reach that window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui.h"
#include "platform/x11/x11_presenter.h"
#include "tests/x11/x11_loop.h"
#include "tests/x11/x_server.h"

namespace {

using namespace plat;
using x11_test::Clock;
using x11_test::pump_until;

constexpr const char* kClass = "X11FocusProbe";

std::vector<std::pair<Wnd, uint32_t>> g_keys;  // WM_KEYDOWN: window and key (user-interface thread)

LResult probe_proc(Wnd w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_KEYDOWN) g_keys.emplace_back(w, uint32_t(wp));
  return def_window_proc(w, msg, wp, lp);
}

class X11PresenterFocus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x11_test::XServer::installed()) GTEST_SKIP() << "Xvfb is not installed: the presenter needs an X server";
    for (const char* tool : {"xdotool", "xwininfo"})
      if (tm_test::on_path(tool).empty()) GTEST_SKIP() << tool << " is not installed: the test needs it";
    std::string why;
    ASSERT_TRUE(server_.start(&why)) << why;
    ui_reset();
    set_ui_thread();
    g_keys.clear();
    WndClass c;
    c.name = kClass;
    c.proc = probe_proc;
    c.background_sys_color = COLOR_WINDOW;
    c.cursor = load_cursor(IDC_ARROW);
    ASSERT_NE(register_class(c), 0);
    ASSERT_TRUE(x11_start(server_.display().c_str())) << "no connection to " << server_.display();
    started_ = true;
  }
  void TearDown() override {
    if (started_) x11_test::stop_presenter();
    server_.stop();
  }

  // Runs an outside tool on the server while the loop keeps going.
  std::string tool(std::vector<std::string> argv) {
    return x11_test::run_tool(server_.display(), std::move(argv), 10000, [] { pump_until([] { return false; }, 2); })
        .out;
  }
  // The X window of the visible window titled exactly `title`, waited for; "" when none.
  std::string x_window(const std::string& title) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      const std::string out = tool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
      if (!out.empty()) return out.substr(0, out.find('\n'));
      if (x11_test::ms_left(until) == 0) return {};
      pump_until([] { return false; }, 20);
    }
  }
  std::string x_focus() {
    std::string out = tool({"xdotool", "getwindowfocus"});
    return out.substr(0, out.find('\n'));
  }
  // Whether the display's focus comes to the X window `id` within the bound.
  bool x_focus_comes_to(const std::string& id) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (x11_test::ms_left(until) > 0) {
      if (x_focus() == id) return true;
      pump_until([] { return false; }, 20);
    }
    return false;
  }
  // The X windows on the root, topmost first (xwininfo lists them so, in hexadecimal; the
  // ids come back in decimal as xdotool gives them).
  std::vector<std::string> stacking() {
    std::vector<std::string> out;
    std::istringstream in(tool({"xwininfo", "-root", "-children"}));
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find("0x");
      if (at == std::string::npos || line.find('"', at) == std::string::npos) continue;
      out.push_back(std::to_string(std::strtoul(line.c_str() + at, nullptr, 16)));
    }
    return out;
  }
  bool above(const std::string& upper, const std::string& lower) {
    const std::vector<std::string> s = stacking();
    size_t u = s.size(), l = s.size();
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == upper) u = i;
      if (s[i] == lower) l = i;
    }
    return u < s.size() && l < s.size() && u < l;
  }

  Wnd open(const char* title, const Rect& r, Wnd owner = nullptr) {
    return create_window(0, kClass, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, r.left, r.top, r.width(), r.height(),
                         owner, 0);
  }

  x11_test::XServer server_;
  bool started_ = false;
};

TEST_F(X11PresenterFocus, AFocusInTheProgramDidNotAskForIsFollowedWithNoRequest) {
  Wnd lower = open("Focus lower", Rect{100, 100, 500, 400});
  Wnd upper = open("Focus upper", Rect{200, 150, 600, 450});
  const std::string lower_id = x_window("Focus lower"), upper_id = x_window("Focus upper");
  ASSERT_FALSE(lower_id.empty());
  ASSERT_FALSE(upper_id.empty());
  ASSERT_TRUE(x_focus_comes_to(upper_id)) << "the window shown last did not take the display's focus";
  ASSERT_TRUE(above(upper_id, lower_id));

  tool({"xdotool", "windowfocus", lower_id});
  ASSERT_TRUE(pump_until([&] { return get_active_window() == lower; }, 10000))
      << "the program did not follow the focus to the lower window";
  // A later request of the presenter; once the server shows it, every earlier one is done.
  set_window_text(upper, "Focus upper marked");
  ASSERT_FALSE(x_window("Focus upper marked").empty()) << "the new title never reached the server";

  EXPECT_TRUE(above(upper_id, lower_id)) << "the FocusIn was answered: the presenter raised the lower window";
  EXPECT_EQ(x_focus(), lower_id);
  EXPECT_EQ(get_active_window(), lower);
  EXPECT_NE(get_active_window(), upper);
}

TEST_F(X11PresenterFocus, AFocusInOnAWindowHeldUnderModalWindowsGoesToTheInnermostOne) {
  struct Opened {
    int owner;
    bool modal;
  };
  struct Case {
    const char* name;
    std::vector<Opened> opened;  // window i + 1, over the main window (0)
    int front;                   // the window that must take the focus
  };
  const Case cases[] = {
      {"a modal window owned by the main window", {{0, true}}, 1},
      {"a non-modal window beside a modal one", {{0, false}, {0, true}}, 2},
      {"nested modal windows", {{0, true}, {1, true}}, 2},
      {"two modal windows holding the main window", {{0, true}, {0, true}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Wnd> w = {open("Held main", Rect{50, 50, 650, 500})};
    for (size_t i = 0; i < c.opened.size(); ++i) {
      const std::string title = "Held over " + std::to_string(i + 1);
      const int at = 120 + 40 * int(i);
      w.push_back(open(title.c_str(), Rect{at, at, at + 300, at + 200}, w[size_t(c.opened[i].owner)]));
      if (c.opened[i].modal) hold_disabled(w[size_t(c.opened[i].owner)], w.back());
    }
    const std::string main_id = x_window("Held main");
    const std::string front_id = x_window("Held over " + std::to_string(c.front));
    ASSERT_FALSE(main_id.empty());
    ASSERT_FALSE(front_id.empty());
    ASSERT_TRUE(x_focus_comes_to(front_id)) << "the window opened last did not take the display's focus";

    tool({"xdotool", "windowfocus", main_id});
    EXPECT_TRUE(x_focus_comes_to(front_id)) << "the display's focus stayed on \"" << x_focus() << "\"";
    EXPECT_EQ(get_active_window(), w[size_t(c.front)]);
    EXPECT_TRUE(above(front_id, main_id)) << "the window that takes the keys was not raised";
    g_keys.clear();
    tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(pump_until([&] { return !g_keys.empty(); }, 5000)) << "Escape reached no window";
    if (!g_keys.empty()) EXPECT_EQ(g_keys.front().first, w[size_t(c.front)]);

    for (Wnd t : top_level_windows()) destroy_window(t);
    pump_until([] { return false; }, 50);
  }
}

}  // namespace
