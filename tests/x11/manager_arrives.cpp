// A window manager that comes after the program looked for one, as at a session's start
// where the manager and the programs are started at the same moment: the program's
// windows then show one title bar, the manager's.
//
// - The presenter on its own: a frame with a menu bar and a dialog are shown with their
//   own captions on a screen without a manager; openbox then takes the screen and frames
//   them. The windows drop their captions and lay themselves out in the manager's frame
//   (as followed in _NET_FRAME_EXTENTS), at the place and size the program asked for,
//   their X windows holding what lies inside that frame; a window made afterwards is
//   made the same way.
// - The programs, started as a user starts them on a private X server: openbox launched
//   at the same moment as the program (both connected to the server held still, then let
//   go together), right after the program connected, or once its main window shows.
//   Once the manager settles, the main window is in the manager's frame and its top
//   rows hold no caption of the program's own. And past a manager that did not answer
//   (held still until the program shows its window by itself) and then wakes up, the
//   window stays out of the manager's frame with its own caption: one title bar either way.
//
// Skipped when Xvfb, openbox, xprop, xdotool, xwininfo or ImageMagick's import is
// missing; the programs are built beside the tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/ui.h"
#include "platform/x11/x11_presenter.h"
#include "tests/support/test_env.h"
#include "tests/x11/x11_loop.h"
#include "tests/x11/x_program.h"
#include "tests/x11/x_server.h"

namespace {

using namespace plat;
using x11_test::Capture;
using x11_test::Clock;

// Bound for the manager to frame a window and the program to follow: a manager starting
// on a loaded machine, a sanitized program past its own wait for a manager that does not
// answer.
constexpr int kSettleBoundMs = 60000;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool tools_missing(std::string* which) {
  for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "import"})
    if (tm_test::on_path(tool).empty()) {
      *which = std::string(tool) + " is not installed: the test needs it";
      return true;
    }
  if (!x11_test::WindowManager::installed()) {
    *which = "openbox or xprop is not installed";
    return true;
  }
  return false;
}

// What xwininfo says after "<key>:" (trimmed), "" when it says nothing.
std::string field(const std::string& info, const std::string& key) {
  const size_t at = info.find(key + ":");
  if (at == std::string::npos) return {};
  const size_t from = at + key.size() + 1;
  const size_t end = info.find('\n', from);
  std::string v = info.substr(from, end == std::string::npos ? std::string::npos : end - from);
  v.erase(0, v.find_first_not_of(' '));
  return v.substr(0, v.find(' '));
}

int number(const std::string& info, const std::string& key) { return std::atoi(field(info, key).c_str()); }

uint32_t rgb_of(Color c) { return (uint32_t(red_of(c)) << 16) | (uint32_t(green_of(c)) << 8) | uint32_t(blue_of(c)); }

// An X window as the outside tools see it.
struct XLook {
  bool viewable = false;
  bool reparented = false;  // into a frame of the manager's
  Rect rect;                // on the screen
};

XLook look_at(const std::string& display, const std::string& id) {
  XLook l;
  const std::string info = x11_test::run_tool(display, {"xwininfo", "-id", id}, 5000).out;
  l.viewable = info.find("IsViewable") != std::string::npos;
  const int x = number(info, "Absolute upper-left X"), y = number(info, "Absolute upper-left Y");
  l.rect = Rect{x, y, x + number(info, "Width"), y + number(info, "Height")};
  const std::string tree = x11_test::run_tool(display, {"xwininfo", "-children", "-id", id}, 5000).out;
  const std::string root = field(tree, "Root window id"), parent = field(tree, "Parent window id");
  l.reparented = !parent.empty() && parent != root;
  return l;
}

// Whether the top rows of a window on the screen show a caption of the program's own: a
// row mostly of the caption's colour, active or not.
bool own_caption_in(const Capture& cap, const Rect& r) {
  const uint32_t active = rgb_of(get_sys_color(COLOR_ACTIVECAPTION));
  const uint32_t inactive = rgb_of(get_sys_color(COLOR_INACTIVECAPTION));
  for (int y = r.top; y < r.top + 12 && y < r.bottom; ++y) {
    int caption = 0;
    for (int x = r.left; x < r.right; ++x) {
      const uint32_t p = cap.at(x, y);
      caption += p == active || p == inactive;
    }
    if (caption * 10 >= r.width() * 6) return true;
  }
  return false;
}

bool own_caption_on_screen(const std::string& display, const Rect& r) {
  Capture cap;
  return x11_test::capture_screen(display, &cap) && own_caption_in(cap, r);
}

// ---- The presenter on its own ---------------------------------------------------------------

constexpr const char* kProgram = "X11LateManager";
constexpr const char* kClass = "LateManagerProbe";
constexpr Rect kFrameAsked{100, 80, 600, 440};
constexpr Rect kDialogAsked{300, 200, 620, 420};
constexpr Rect kLaterAsked{700, 100, 1100, 400};

class X11ManagerArrives : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (tools_missing(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_.start(&why)) << why;
    ui_reset();
    set_ui_thread();
    WndClass c;
    c.name = kClass;
    c.proc = def_window_proc;
    c.background_sys_color = COLOR_WINDOW;
    c.cursor = load_cursor(IDC_ARROW);
    ASSERT_NE(register_class(c), 0);
    ASSERT_TRUE(x11_start(server_.display().c_str(), kProgram)) << "no connection to " << server_.display();
    started_ = true;
  }
  void TearDown() override {
    if (started_) x11_test::stop_presenter();
    manager_.stop();
    server_.stop();
  }

  Wnd show(const char* title, uint32_t style, const Rect& r, Wnd owner = nullptr) {
    Wnd w = create_window(0, kClass, title, style, r.left, r.top, r.width(), r.height(), owner, 0);
    show_window(w, SW_SHOW);
    return w;
  }

  // The X window of a shown window, by its title; "" when none showed within the bound.
  std::string x_window_of(const std::string& title) {
    std::string id;
    x11_test::pump_until(
        [&] {
          id = tool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
          return !id.empty();
        },
        kSettleBoundMs);
    return id.substr(0, id.find('\n'));
  }

  // An outside tool, with the loop kept going meanwhile.
  std::string tool(std::vector<std::string> argv) {
    return x11_test::run_tool(server_.display(), std::move(argv), 10000, [] {
             x11_test::pump_until([] { return false; }, 2);
           })
        .out;
  }
  // The loop goes on between two looks, not during them: the tools wait for nothing of
  // the program's.
  XLook look(const std::string& id) {
    x11_test::pump_until([] { return true; });
    return look_at(server_.display(), id);
  }

  // A window in the manager's frame as with a manager from the start: the frame the
  // manager told (a title bar of its own), the window rectangle as asked, the X window
  // holding what lies inside the frame, and no caption of ours there.
  bool framed_by_manager(Wnd w, const std::string& id, const Rect& asked) {
    FrameExtents e;
    Rect r;
    if (!get_window_frame_extents(w, &e) || e.top <= 0 || !get_window_rect(w, &r) || r != asked) return false;
    const XLook l = look(id);
    return l.viewable && l.reparented &&
           l.rect == Rect{asked.left + e.left, asked.top + e.top, asked.right - e.right, asked.bottom - e.bottom};
  }
  bool settles_framed(Wnd w, const std::string& id, const Rect& asked) {
    return x11_test::pump_until([&] { return framed_by_manager(w, id, asked); }, kSettleBoundMs);
  }
  bool caption_of_ours(const std::string& id) { return own_caption_on_screen(server_.display(), look(id).rect); }

  x11_test::XServer server_;
  x11_test::WindowManager manager_;
  bool started_ = false;
};

TEST_F(X11ManagerArrives, WindowsShownBeforeTheManagerCameTakeItsFrameInPlaceOfTheirCaption) {
  Wnd frame = show("Late frame", WS_OVERLAPPEDWINDOW, kFrameAsked);
  Menu bar = create_menu();
  append_menu(bar, MF_STRING, 1, "&File");
  set_menu(frame, bar);
  Wnd dialog = show("Late dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU, kDialogAsked, frame);
  const std::string frame_id = x_window_of("Late frame"), dialog_id = x_window_of("Late dialog");
  ASSERT_FALSE(frame_id.empty() || dialog_id.empty()) << "the windows never showed";
  ASSERT_FALSE(frames_by_manager()) << "a manager was found where none runs";
  EXPECT_EQ(send_message(frame, WM_NCHITTEST, 0, make_lparam(kFrameAsked.left + 200, kFrameAsked.top + 10)),
            HTCAPTION)
      << "without a manager the frame has its own caption";

  std::string why;
  ASSERT_TRUE(manager_.start(server_.display(), &why)) << why;
  EXPECT_TRUE(settles_framed(frame, frame_id, kFrameAsked)) << "the frame was not laid out in the manager's frame";
  EXPECT_TRUE(settles_framed(dialog, dialog_id, kDialogAsked)) << "the dialog was not laid out in the manager's frame";
  EXPECT_TRUE(frames_by_manager());
  EXPECT_NE(send_message(frame, WM_NCHITTEST, 0, make_lparam(kFrameAsked.left + 200, kFrameAsked.top + 10)),
            HTCAPTION);
  FrameExtents e;
  ASSERT_TRUE(get_window_frame_extents(frame, &e));
  Point client{0, 0};
  client_to_screen(frame, &client);
  EXPECT_EQ(client, (Point{kFrameAsked.left + e.left, kFrameAsked.top + e.top + 20})) << "below the menu bar";
  EXPECT_FALSE(caption_of_ours(frame_id)) << "the frame still shows a caption of its own";
  EXPECT_FALSE(caption_of_ours(dialog_id)) << "the dialog still shows a caption of its own";

  Wnd later = show("Late second frame", WS_OVERLAPPEDWINDOW, kLaterAsked);
  const std::string later_id = x_window_of("Late second frame");
  ASSERT_FALSE(later_id.empty()) << "the window made afterwards never showed";
  EXPECT_TRUE(settles_framed(later, later_id, kLaterAsked)) << "a window made afterwards has a frame of its own";
  EXPECT_FALSE(caption_of_ours(later_id));
}

// ---- The programs ---------------------------------------------------------------------------

enum class Arrival {
  together,          // openbox and the program started at the same moment
  soon_after,        // openbox once the program has connected to the server
  after_the_window,  // openbox once the program shows its main window
  woken_late,        // openbox held still past the program's wait for it, then let go
};

struct ArrivalCase {
  const char* program;
  std::vector<std::string> args;
  const char* main;  // the main window's name (a pattern)
  Arrival arrival;
};

std::string fixture(const char* name) { return std::string(TM_FIXTURE_DIR) + "/sorbinel/browse/" + name; }

class ManagerArrives : public ::testing::TestWithParam<ArrivalCase> {
 protected:
  void SetUp() override {
    std::string why;
    if (tools_missing(&why)) GTEST_SKIP() << why;
    path_ = x11_test::program_beside_tests(GetParam().program);
    if (access(path_.c_str(), X_OK) != 0) GTEST_SKIP() << path_ << " is not built beside the tests";
    ASSERT_TRUE(server_.start(&why)) << why;
  }
  void TearDown() override {
    run_.reset();
    manager_.stop();
    server_.stop();
  }

  void start_program() {
    std::vector<std::string> args = GetParam().args;
    args.insert(args.begin(), path_);
    run_ = std::make_unique<x11_test::RunningProgram>();
    ASSERT_TRUE(run_->start(server_.display(), args, tm_test::fresh_dir("manager-arrives")));
  }

  // The program's viewable main window; "" when none showed within the bound.
  std::string main_window() {
    const auto until = Clock::now() + std::chrono::milliseconds(kSettleBoundMs);
    while (Clock::now() < until) {
      std::istringstream in(x11_test::xdotool(server_.display(), {"search", "--name", GetParam().main}, 5000).out);
      for (std::string id; std::getline(in, id);)
        if (!id.empty() && look_at(server_.display(), id).viewable) return id;
      pause_ms(100);
    }
    return {};
  }

  // Waits until the server has that many clients.
  bool clients_connected(int count) {
    const auto until = Clock::now() + std::chrono::milliseconds(kSettleBoundMs);
    while (server_.connections() < count) {
      if (Clock::now() >= until) return false;
      pause_ms(5);
    }
    return true;
  }

  // Waits until the window shows one title bar: the manager's (the window in its frame,
  // no caption of the program's own) or, when `own` is asked, the program's own caption
  // and no frame of the manager's. False, with what was seen last, when that never came.
  bool one_title_bar(const std::string& id, bool own, std::string* seen) {
    const auto until = Clock::now() + std::chrono::milliseconds(kSettleBoundMs);
    for (;;) {
      const XLook l = look_at(server_.display(), id);
      const bool caption = l.viewable && own_caption_on_screen(server_.display(), l.rect);
      *seen = std::string(l.viewable ? "viewable" : "not viewable") +
              (l.reparented ? ", in the manager's frame" : ", not in the manager's frame") +
              (caption ? ", with a caption of its own" : ", without a caption of its own");
      if (l.viewable && l.reparented != own && caption == own) return true;
      if (Clock::now() >= until) return false;
      pause_ms(200);
    }
  }

  // Waits until openbox has handled everything asked of it before this call: it answers
  // a request sent after them in turn (a change of the number of desktops, asked again
  // until it is taken, as openbox that is still starting refuses it).
  bool manager_caught_up(int desktops) {
    const std::string& d = server_.display();
    const std::string want = "= " + std::to_string(desktops) + "\n";
    const auto until = Clock::now() + std::chrono::milliseconds(kSettleBoundMs);
    while (Clock::now() < until) {
      x11_test::xdotool(d, {"set_num_desktops", std::to_string(desktops)});
      for (int look = 0; look < 10; ++look) {
        if (x11_test::run_tool(d, {"xprop", "-root", "_NET_NUMBER_OF_DESKTOPS"}, 5000).out.find(want) !=
            std::string::npos)
          return true;
        pause_ms(50);
      }
    }
    return false;
  }

  std::string path_;
  x11_test::XServer server_;
  x11_test::WindowManager manager_;
  std::unique_ptr<x11_test::RunningProgram> run_;
};

TEST_P(ManagerArrives, TheMainWindowShowsOneTitleBar) {
  const ArrivalCase& c = GetParam();
  std::string why, seen;
  switch (c.arrival) {
    case Arrival::together: {
      // Both connect while the server is held, and start together once it goes on.
      const int before = server_.connections();
      server_.hold();
      ASSERT_TRUE(manager_.launch(server_.display())) << "openbox could not be started";
      start_program();
      const bool connected = clients_connected(before + 2);
      server_.go_on();
      ASSERT_TRUE(connected) << "openbox and the program did not connect to the server";
      break;
    }
    case Arrival::soon_after: {
      const int before = server_.connections();
      start_program();
      ASSERT_TRUE(clients_connected(before + 1)) << "the program did not connect to the server";
      ASSERT_TRUE(manager_.launch(server_.display())) << "openbox could not be started";
      break;
    }
    case Arrival::after_the_window:
      start_program();
      ASSERT_FALSE(main_window().empty()) << "the main window was not shown";
      ASSERT_TRUE(manager_.start(server_.display(), &why)) << why;
      break;
    case Arrival::woken_late:
      // Held still once it handles its events (the maps are redirected to it), not while
      // it is still taking the screen.
      ASSERT_TRUE(manager_.start(server_.display(), &why)) << why;
      ASSERT_TRUE(manager_caught_up(3)) << "openbox did not come to its event loop";
      manager_.pause();
      start_program();
      ASSERT_FALSE(main_window().empty()) << "the main window was not shown past the manager held still";
      manager_.resume();
      ASSERT_TRUE(manager_caught_up(2)) << "openbox did not go on";
      break;
  }
  const std::string id = main_window();
  ASSERT_FALSE(id.empty()) << "the main window was not shown";
  const bool own = c.arrival == Arrival::woken_late;
  EXPECT_TRUE(one_title_bar(id, own, &seen))
      << (own ? "the window shown past the manager should keep its own caption and no frame of the manager's"
              : "the window should be in the manager's frame without a caption of its own")
      << "; it is " << seen;
  EXPECT_TRUE(run_->running()) << "the program ended";
}

const char* arrival_name(Arrival a) {
  switch (a) {
    case Arrival::together: return "ManagerAtTheSameMoment";
    case Arrival::soon_after: return "ManagerALittleAfter";
    case Arrival::after_the_window: return "ManagerOnceTheWindowShows";
    case Arrival::woken_late: return "ManagerWokenPastTheWait";
  }
  return "";
}

std::vector<ArrivalCase> cases() {
  std::vector<ArrivalCase> out;
  for (Arrival a : {Arrival::together, Arrival::soon_after, Arrival::after_the_window, Arrival::woken_late}) {
    out.push_back({"tarmelo", {}, "^Tarmelo", a});
    out.push_back({"quellix", {"-diffuseoff"}, "^Quellix", a});
    out.push_back({"sorbinel", {fixture("01_red.png")}, "01_red\\.png", a});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Programs, ManagerArrives, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ArrivalCase>& info) {
                           return std::string(info.param.program) + "_" + arrival_name(info.param.arrival);
                         });

}  // namespace
