// Windows and the keyboard focus on a desktop: the suite's programs run on a private X
// server under a window manager (openbox), and xdotool acts as the user.
//
// - Two windows of a program activated in quick turns (xdotool windowactivate, main
//   window and second window three times each in one command): the program follows the
//   focus and goes idle within a second (it used to answer each focus change with a
//   focus request of its own, and the two windows handed the focus to each other for
//   ever). One row per pair: the map program's cursor-coordinates window and its "Real
//   time navigation" window, the diffusion program's "Real time navigation" and
//   "Diffusion addresses" windows, the viewer's "File information" window. Each program
//   must still end from its keys afterwards.
// - Ctrl held down across a focus change that the program handles late (it was busy):
//   Ctrl+Q typed in the window the focus came to still ends the map program.
// - The folder chooser of the GPS data export dialog disables that dialog: activating the
//   dialog hands the keyboard to the chooser, and Return there opens no second chooser.
// - A main window held under modal windows, activated by the window manager or clicked,
//   hands the keyboard and the active title to the innermost modal window, never to a
//   non-modal window beside it, and Escape (or Return) typed next closes that window.
//   One row per arrangement: the map program's cursor-coordinates window beside its
//   "Real time navigation" window; its graphics export dialog with the dialog's folder
//   chooser; the diffusion program's "Diffusion addresses" window with the "Invalid
//   address" box it shows; the viewer's "File information" window.
// - The diffusion program's "Invalid address" box holds the "Diffusion addresses" window
//   whose "+" opened it: "+" and Close clicked under the box do nothing.
//
// Skipped when Xvfb, openbox or xdotool is missing; the programs are built beside the tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_env.h"
#include "tests/x11/x_program.h"
#include "tests/x11/x_server.h"

namespace {

using x11_test::Clock;

// Processor time a program may use in a second once it has nothing left to do (a
// sanitized build on a loaded machine included); a program chasing the focus uses most
// of that second.
constexpr long kIdleCpuMs = 150;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Public: the table rows of a case act through it.
class WindowFocus : public ::testing::Test {
 public:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (tm_test::on_path(tool).empty()) GTEST_SKIP() << tool << " is not installed: the test needs it";
    if (!x11_test::WindowManager::installed()) GTEST_SKIP() << "openbox or xprop is not installed";
    std::string why;
    ASSERT_TRUE(server_.start(&why)) << why;
    ASSERT_TRUE(manager_.start(server_.display(), &why)) << why;
  }
  void TearDown() override {
    manager_.stop();
    server_.stop();
  }

  // Starts a program built beside the tests with a home of its own.
  void start(const char* program, std::vector<std::string> args) {
    const std::string path = x11_test::program_beside_tests(program);
    ASSERT_EQ(access(path.c_str(), X_OK), 0) << path << " is not built beside the tests";
    args.insert(args.begin(), path);
    run_ = std::make_unique<x11_test::RunningProgram>();
    ASSERT_TRUE(run_->start(server_.display(), args, tm_test::fresh_dir("window-focus")));
  }
  x11_test::ToolResult xdotool(std::vector<std::string> args) { return x11_test::xdotool(server_.display(), args); }
  std::string window_named(const std::string& pattern) { return x11_test::window_named(server_.display(), pattern); }
  bool gone(const std::string& pattern) { return x11_test::window_gone(server_.display(), pattern); }
  // The visible windows whose name matches.
  std::vector<std::string> windows_named(const std::string& pattern) {
    std::vector<std::string> out;
    std::istringstream in(xdotool({"search", "--onlyvisible", "--name", pattern}).out);
    for (std::string id; std::getline(in, id);)
      if (!id.empty()) out.push_back(id);
    return out;
  }
  // A visible window of the program (WM_CLASS `cls`) other than `main`, waited for within
  // the bound; "" when none came.
  std::string other_window(const std::string& cls, const std::string& main, int bound_ms = 20000) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    while (Clock::now() < until) {
      std::istringstream in(xdotool({"search", "--onlyvisible", "--class", cls}).out);
      for (std::string id; std::getline(in, id);)
        if (!id.empty() && id != main) return id;
      pause_ms(100);
    }
    return {};
  }
  // Gives the window the keyboard and types the keys there.
  void type_in(const std::string& window, const std::string& keys) {
    xdotool({"windowactivate", "--sync", window});
    std::vector<std::string> args = {"key"};
    std::istringstream in(keys);
    for (std::string k; in >> k;) args.push_back(k);
    xdotool(args);
  }
  static std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }
  // Whether the display's keyboard focus and the window manager's active window (the
  // active title) both come to `id` within the bound.
  bool keyboard_comes_to(const std::string& id, int bound_ms = 20000) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    while (Clock::now() < until) {
      if (first_line(xdotool({"getwindowfocus"}).out) == id && first_line(xdotool({"getactivewindow"}).out) == id)
        return true;
      pause_ms(50);
    }
    return false;
  }
  // Where the keyboard is, for a failure's message.
  std::string keyboard_is_at() {
    const std::string focus = first_line(xdotool({"getwindowfocus"}).out);
    const std::string active = first_line(xdotool({"getactivewindow"}).out);
    return "focus on \"" + first_line(xdotool({"getwindowname", focus}).out) + "\", active title \"" +
           first_line(xdotool({"getwindowname", active}).out) + "\"";
  }
  // The size of a window's own area (inside the manager's frame), as xdotool tells it.
  std::pair<int, int> size_of(const std::string& id) {
    int width = 0, height = 0;
    const std::string geometry = xdotool({"getwindowgeometry", id}).out;
    const size_t at = geometry.find("Geometry: ");
    if (at != std::string::npos) std::sscanf(geometry.c_str() + at + 10, "%dx%d", &width, &height);
    return {width, height};
  }
  // Clicks the export dialog's "..." button: the dialog's template places it at the
  // right end of the first row, (234, 10) to (254, 23) of 262 by 84 dialog units. (Typed
  // as Tab and Return in one go, both keys would go to the field that has the keyboard
  // as they arrive, and Return there means OK.)
  void click_browse(const std::string& dialog) {
    const auto [width, height] = size_of(dialog);
    xdotool({"mousemove", "--window", dialog, std::to_string(width * 244 / 262), std::to_string(height * 33 / 168),
             "click", "1"});
  }
  struct Area {
    int left = 0, top = 0, width = 0, height = 0;  // on the screen
  };
  Area area_of(const std::string& id) {
    const std::string info = x11_test::run_tool(server_.display(), {"xwininfo", "-id", id}, 15000).out;
    auto number_after = [&info](const std::string& label) {
      const size_t p = info.find(label);
      return p == std::string::npos ? 0 : std::atoi(info.c_str() + p + label.size());
    };
    return Area{number_after("Absolute upper-left X:"), number_after("Absolute upper-left Y:"),
                number_after("Width:"), number_after("Height:")};
  }
  // A point of the window `id` (its own coordinates) that none of the windows `over`
  // covers: one of its corners, 40 pixels in.
  std::pair<int, int> uncovered_point(const std::string& id, const std::vector<std::string>& over) {
    const Area a = area_of(id);
    std::vector<Area> covers;
    for (const std::string& o : over) covers.push_back(area_of(o));
    for (const auto& [x, y] : {std::pair<int, int>{a.width - 40, a.height - 40}, {40, a.height - 40},
                               {a.width - 40, 40}, {40, 40}}) {
      bool covered = false;
      for (const Area& c : covers)
        covered = covered || (a.left + x >= c.left && a.left + x < c.left + c.width && a.top + y >= c.top &&
                              a.top + y < c.top + c.height);
      if (!covered) return {x, y};
    }
    return {a.width - 40, a.height - 40};
  }
  // Whether a dark pixel (text, or an edit field's caret) shows within `r` (coordinates
  // of the window's own area) within the bound.
  bool dark_shows(const std::string& id, int left, int top, int right, int bottom, int bound_ms = 20000) {
    const Area at = area_of(id);
    const int x0 = at.left, y0 = at.top;
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    while (Clock::now() < until) {
      x11_test::Capture c;
      if (x11_test::capture_screen(server_.display(), &c))
        for (int y = top; y < bottom; ++y)
          for (int x = left; x < right; ++x)
            if ((c.at(x0 + x, y0 + y) & 0xFFFFFF) < 0x404040) return true;
      pause_ms(100);
    }
    return false;
  }
  // Waits until the window manager shows `id` as the active window; false at the bound.
  bool comes_forward(const std::string& id, int bound_ms = 20000) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    while (Clock::now() < until) {
      if (first_line(xdotool({"getactivewindow"}).out) == id) return true;
      pause_ms(50);
    }
    return false;
  }

  // The processor time the program uses in the second that starts `after_ms` from now.
  long cpu_in_a_second(int after_ms) {
    pause_ms(after_ms);
    const long before = run_->cpu_ms();
    pause_ms(1000);
    const long now = run_->cpu_ms();
    return before < 0 || now < 0 ? -1 : now - before;
  }

  x11_test::XServer server_;
  x11_test::WindowManager manager_;
  std::unique_ptr<x11_test::RunningProgram> run_;
};

struct PairCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  const char* main;      // the main window's name (a pattern)
  const char* open;      // keys on the main window that show the second window
  const char* second;    // its name (a pattern); null: the program's other visible window
  const char* cls;       // the program's WM_CLASS, to find an unnamed second window
  const char* close;     // keys on the second window that close it (null: it stays)
  const char* quit;      // keys on the main window that end the program
};

std::string fixture(const char* name) { return std::string(TM_FIXTURE_DIR) + "/sorbinel/browse/" + name; }

TEST_F(WindowFocus, TwoWindowsActivatedInQuickTurnsLeaveTheProgramIdle) {
  const PairCase cases[] = {
      {"map program, cursor coordinates", "tarmelo", {}, "^Tarmelo", "ctrl+c", nullptr, "Tarmelo", nullptr,
       "ctrl+q"},
      {"map program, real time navigation", "tarmelo", {}, "^Tarmelo", "ctrl+n", "^Real time navigation$",
       nullptr, "Escape", "ctrl+q"},
      {"diffusion program, real time navigation", "quellix", {"-diffuseoff"}, "^Quellix", "ctrl+n",
       "^Real time navigation$", nullptr, "Escape", "ctrl+q"},
      {"diffusion program, diffusion addresses", "quellix", {"-diffuseoff"}, "^Quellix", "alt+d Return",
       "^Diffusion addresses$", nullptr, "Escape", "ctrl+q"},
      {"viewer, file information", "sorbinel", {fixture("01_red.png")}, "01_red\\.png", "F12",
       "^File information$", nullptr, "Escape", "Escape"},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.program, c.args);
    const std::string main = window_named(c.main);
    ASSERT_FALSE(main.empty()) << "the main window did not come";
    type_in(main, c.open);
    const std::string second = c.second ? window_named(c.second) : other_window(c.cls, main);
    ASSERT_FALSE(second.empty()) << c.open << " showed no second window";
    pause_ms(500);
    xdotool({"windowactivate", main, "windowactivate", second, "windowactivate", main, "windowactivate", second,
             "windowactivate", main, "windowactivate", second});
    const long cpu = cpu_in_a_second(1000);
    EXPECT_GE(cpu, 0) << "the program's processor time cannot be read";
    EXPECT_LT(cpu, kIdleCpuMs) << "the program is still busy a second after the last activation: the two "
                                  "windows hand the focus to each other";
    if (c.close) {
      type_in(second, c.close);
      EXPECT_TRUE(gone(c.second)) << c.close << " did not close the second window";
    }
    type_in(main, c.quit);
    EXPECT_EQ(run_->wait_exit(30000), 0) << c.quit << " did not end the program";
    run_.reset();  // a program still running is ended here
  }
}

// Ctrl goes down in the cursor-coordinates window, the focus moves to the main window, Q
// is typed and Ctrl let go, all while the program is busy: when it handles the focus
// change, Ctrl is no longer held, but the Q was typed with it.
TEST_F(WindowFocus, CtrlHeldAcrossAFocusChangeHandledLateStillMakesCtrlQ) {
  start("tarmelo", {});
  const std::string main = window_named("^Tarmelo");
  ASSERT_FALSE(main.empty()) << "the main window did not come";
  type_in(main, "ctrl+c");
  const std::string cursor = other_window("Tarmelo", main);
  ASSERT_FALSE(cursor.empty()) << "Ctrl+C showed no cursor-coordinates window";
  xdotool({"windowactivate", "--sync", cursor});
  pause_ms(500);
  run_->pause();
  xdotool({"keydown", "ctrl", "windowactivate", "--sync", main, "key", "q", "keyup", "ctrl"});
  run_->resume();
  EXPECT_EQ(run_->wait_exit(30000), 0) << "Ctrl+Q typed across the focus change did not end the program";
}

// The export dialog's folder chooser is modal to the dialog: the dialog brought forward
// hands the keyboard to the chooser, so Return there opens no second chooser.
TEST_F(WindowFocus, TheExportDialogsFolderChooserDisablesTheDialog) {
  start("tarmelo", {});
  const std::string main = window_named("^Tarmelo");
  ASSERT_FALSE(main.empty()) << "the main window did not come";
  type_in(main, "alt+f");
  pause_ms(300);
  xdotool({"key", "Down", "Down", "Return"});
  const std::string dialog = window_named("^GPS data export$");
  ASSERT_FALSE(dialog.empty()) << "File > GPS data export opened no dialog";
  // The user types once the dialog has come forward with the keyboard (a slow build
  // shows the window before it has made it active).
  const auto until = Clock::now() + std::chrono::milliseconds(20000);
  while (Clock::now() < until && xdotool({"getactivewindow"}).out.find(dialog) == std::string::npos) pause_ms(50);
  pause_ms(300);
  click_browse(dialog);
  ASSERT_FALSE(window_named("^Browse for Folder$").empty()) << "the dialog's \"...\" opened no folder chooser";
  const std::string chooser = window_named("^Browse for Folder$");
  ASSERT_TRUE(keyboard_comes_to(chooser)) << "the chooser did not take the keyboard: " << keyboard_is_at();
  // The dialog brought forward hands the keyboard back to its chooser; Return is typed
  // once it has.
  run_->pause();
  xdotool({"windowactivate", "--sync", dialog});
  run_->resume();
  ASSERT_TRUE(keyboard_comes_to(chooser)) << "the dialog kept the keyboard from its chooser: " << keyboard_is_at();
  xdotool({"key", "Return"});
  // The key has been taken once the chooser has closed (it took the Return) or a second
  // chooser has opened (the dialog took it).
  const auto taken_by = Clock::now() + std::chrono::milliseconds(20000);
  while (Clock::now() < taken_by && windows_named("^Browse for Folder$").size() == 1) pause_ms(50);
  EXPECT_TRUE(windows_named("^Browse for Folder$").empty())
      << "Return in the export dialog behind its chooser did not close the chooser, or opened a second one";
  // Everything closes again, and the program ends from its main window.
  for (int i = 0; i < 4 && !windows_named("^Browse for Folder$|^GPS data export$").empty(); ++i) {
    const std::vector<std::string> open = windows_named("^Browse for Folder$|^GPS data export$");
    const size_t before = open.size();
    type_in(open.back(), "Escape");
    const auto closed_by = Clock::now() + std::chrono::milliseconds(10000);
    while (Clock::now() < closed_by && windows_named("^Browse for Folder$|^GPS data export$").size() >= before)
      pause_ms(50);
  }
  EXPECT_TRUE(gone("^Browse for Folder$|^GPS data export$"));
  type_in(main, "ctrl+q");
  EXPECT_EQ(run_->wait_exit(30000), 0) << "Ctrl+Q did not end the program";
}

struct HeldCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  const char* main;  // the main window's name (a pattern)
  // Opens the windows over the main window as a user does; returns the innermost modal
  // window ("" when a window did not come).
  std::function<std::string(WindowFocus&, const std::string& main)> open;
  const char* innermost;  // its name (a pattern)
  const char* close;      // keys that close it, typed wherever the keyboard is
  std::vector<const char*> rest;  // windows left open then, closed with Escape, last first
  const char* quit;       // keys on the main window that end the program
};

// The user opens a window from the main window and waits until it has come forward.
std::string open_from(WindowFocus& t, const std::string& on, const std::string& keys, const char* name);

TEST_F(WindowFocus, AMainWindowHeldUnderModalWindowsHandsTheKeyboardToTheInnermostOne) {
  auto cursor_then_navigation = [](WindowFocus& t, const std::string& main) -> std::string {
    t.type_in(main, "ctrl+c");
    if (t.other_window("Tarmelo", main).empty()) return {};
    return open_from(t, main, "ctrl+n", "^Real time navigation$");
  };
  auto export_then_chooser = [](WindowFocus& t, const std::string& main) -> std::string {
    t.type_in(main, "alt+f");
    pause_ms(300);
    t.xdotool({"key", "Down", "Return"});
    const std::string dialog = t.window_named("^Graphic data export$");
    if (dialog.empty() || !t.comes_forward(dialog)) return {};
    t.click_browse(dialog);
    const std::string chooser = t.window_named("^Browse for Folder$");
    return chooser.empty() || !t.comes_forward(chooser) ? std::string() : chooser;
  };
  auto addresses_then_box = [](WindowFocus& t, const std::string& main) -> std::string {
    const std::string addresses = open_from(t, main, "alt+d Return", "^Diffusion addresses$");
    if (addresses.empty()) return {};
    // A host, then ':', which moves on to the port field, then 0 once the field shows
    // its caret.
    t.type_in(addresses, "x colon");
    if (!t.dark_shows(addresses, 449, 33, 495, 51)) return {};
    t.xdotool({"key", "0"});  // a port no destination can have
    t.xdotool({"mousemove", "--window", addresses, "520", "42", "click", "1"});  // "+"
    const std::string box = t.window_named("^Invalid address$");
    return box.empty() || !t.comes_forward(box) ? std::string() : box;
  };
  auto information = [](WindowFocus& t, const std::string& main) -> std::string {
    return open_from(t, main, "F12", "^File information$");
  };
  const HeldCase cases[] = {
      {"map program, cursor coordinates beside real time navigation", "tarmelo", {}, "^Tarmelo",
       cursor_then_navigation, "^Real time navigation$", "Escape", {}, "ctrl+q"},
      {"map program, graphics export dialog and its folder chooser", "tarmelo", {}, "^Tarmelo", export_then_chooser,
       "^Browse for Folder$", "Escape", {"^Graphic data export$"}, "ctrl+q"},
      {"diffusion program, diffusion addresses and an invalid address", "quellix", {"-diffuseoff"}, "^Quellix",
       addresses_then_box, "^Invalid address$", "Return", {"^Diffusion addresses$"}, "ctrl+q"},
      {"viewer, file information", "sorbinel", {fixture("01_red.png")}, "01_red\\.png", information,
       "^File information$", "Escape", {}, "Escape"},
  };
  for (const HeldCase& c : cases) {
    for (const bool by_click : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (by_click ? ", the main window clicked" : ", the main window activated"));
      start(c.program, c.args);
      const std::string main = window_named(c.main);
      ASSERT_FALSE(main.empty()) << "the main window did not come";
      const std::string innermost = c.open(*this, main);
      ASSERT_FALSE(innermost.empty()) << "a window did not come";
      EXPECT_TRUE(keyboard_comes_to(innermost)) << "once opened: " << keyboard_is_at();
      // The window manager makes the main window active while the program is held still,
      // so the program finds the main window active when it goes on.
      std::vector<std::string> over = {innermost};
      for (const char* r : c.rest) over.push_back(x11_test::window_named(server_.display(), r, 5000));
      const auto [x, y] = uncovered_point(main, over);
      run_->pause();
      if (by_click) {
        xdotool({"mousemove", "--window", main, std::to_string(x), std::to_string(y), "click", "1"});
      } else {
        xdotool({"windowactivate", main});
      }
      const bool main_active = comes_forward(main, 10000);
      run_->resume();
      ASSERT_TRUE(main_active) << "the window manager did not bring the main window forward";
      EXPECT_TRUE(keyboard_comes_to(innermost)) << "after the main window: " << keyboard_is_at();
      xdotool({"key", c.close});
      EXPECT_TRUE(gone(c.innermost)) << c.close << " typed next did not close it";
      for (auto it = c.rest.rbegin(); it != c.rest.rend(); ++it) {
        const std::string w = x11_test::window_named(server_.display(), *it, 5000);
        if (!w.empty()) type_in(w, "Escape");
        EXPECT_TRUE(gone(*it)) << *it << " did not close on Escape";
      }
      type_in(main, c.quit);
      EXPECT_EQ(run_->wait_exit(30000), 0) << c.quit << " did not end the program";
      run_.reset();
    }
  }
}

// The "Invalid address" box belongs to the "Diffusion addresses" window whose "+" opened
// it: it is transient for that window, which is held disabled under it, so "+" clicked
// again opens no second box and Close does not take the window away while the box
// waits; Return closes the box, and the window, usable again, closes on Escape.
TEST_F(WindowFocus, TheInvalidAddressBoxHoldsTheAddressesWindowUntilItCloses) {
  start("quellix", {"-diffuseoff"});
  const std::string main = window_named("^Quellix");
  ASSERT_FALSE(main.empty()) << "the main window did not come";
  const std::string addresses = open_from(*this, main, "alt+d Return", "^Diffusion addresses$");
  ASSERT_FALSE(addresses.empty()) << "Diffusion > Diffusion addresses opened no window";
  // A host, ':' (on to the port field), then a port no destination can have, typed once
  // the port field shows its caret.
  type_in(addresses, "x colon");
  ASSERT_TRUE(dark_shows(addresses, 449, 33, 495, 51)) << "the port field took no keyboard";
  xdotool({"key", "0"});
  const std::vector<std::string> plus = {"mousemove", "--window", addresses, "520", "42", "click", "1"};
  xdotool(plus);
  const std::string box = window_named("^Invalid address$");
  ASSERT_FALSE(box.empty()) << "\"+\" showed no box";
  ASSERT_TRUE(comes_forward(box)) << "the box did not come forward";
  const std::string transient =
      x11_test::run_tool(server_.display(), {"xprop", "-id", box, "WM_TRANSIENT_FOR"}, 15000).out;
  const size_t hash = transient.find("# ");
  ASSERT_NE(hash, std::string::npos) << "the box is transient for no window: " << transient;
  EXPECT_EQ(std::stoul(transient.substr(hash + 2), nullptr, 16), std::stoul(addresses))
      << "the box does not belong to the addresses window";
  // "+" again, then Close, clicked on the window under the box.
  xdotool(plus);
  xdotool({"mousemove", "--window", addresses, "272", "232", "click", "1"});
  ASSERT_TRUE(keyboard_comes_to(box)) << "the box lost the keyboard: " << keyboard_is_at();
  xdotool({"key", "Return"});
  EXPECT_TRUE(gone("^Invalid address$")) << "Return left a box open (a second one came)";
  EXPECT_EQ(x11_test::window_named(server_.display(), "^Diffusion addresses$", 5000), addresses)
      << "the window went while its box waited";
  type_in(addresses, "Escape");
  EXPECT_TRUE(gone("^Diffusion addresses$")) << "Escape did not close the window after its box";
  type_in(main, "ctrl+q");
  EXPECT_EQ(run_->wait_exit(30000), 0) << "Ctrl+Q did not end the program";
}

std::string open_from(WindowFocus& t, const std::string& on, const std::string& keys, const char* name) {
  t.type_in(on, keys);
  const std::string w = t.window_named(name);
  return w.empty() || !t.comes_forward(w) ? std::string() : w;
}

}  // namespace
