// A user at one running program's main window on a private X server, acting through
// xdotool as a person does: keys typed on the main window (given the focus first, since
// a progress window or a dialog may have taken it), menus opened by their Alt key and
// worked with the arrow keys, dialogs waited for and answered, clicks, drags and wheel
// turns at points of the window, and the title read to tell when the program's loads
// are over.
//
// What the user could not do (a dialog that never came, a load that failed) is kept as a
// problem for the test to report; once the program has ended nothing more is kept, since
// its end status tells why.
#pragma once
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/x_program.h"
#include "tests/x11/x_server.h"

namespace x11_test {

class User {
 public:
  User(std::string display, RunningProgram* program, std::string main)
      : display_(std::move(display)), program_(program), main_(std::move(main)) {}

  bool running() { return program_->running(); }
  // Whether the program still runs once `ms` have passed (false as soon as it ends).
  bool running_after(int ms) { return program_->wait_exit(ms) < 0; }

  // ---- Looks ------------------------------------------------------------------------------
  std::string title() {
    std::string t = tool({"getwindowname", main_}).out;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
  }
  struct Size {
    int width = 0, height = 0;
  };
  // The main window's size (the X window the program draws its menu bar and children in).
  Size size() {
    if (size_.width > 0) return size_;
    const std::string out = tool({"getwindowgeometry", main_}).out;
    const size_t at = out.find("Geometry: ");
    if (at != std::string::npos) {
      std::istringstream in(out.substr(at + 10));
      char x = 0;
      in >> size_.width >> x >> size_.height;
    }
    return size_;
  }
  // The first visible window whose name matches, waited for within the bound while the
  // program runs; "" otherwise.
  std::string window(const std::string& pattern, int bound_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    while (running() && Clock::now() < until) {
      const ToolResult r = tool({"search", "--onlyvisible", "--name", pattern});
      if (r.ran && !r.out.empty()) return r.out.substr(0, r.out.find('\n'));
      pause(100);
    }
    return {};
  }
  // Whether the main window's title comes to hold `part` within the bound.
  bool title_shows(const std::string& part, int bound_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    while (running() && Clock::now() < until) {
      if (title().find(part) != std::string::npos) return true;
      pause(50);
    }
    return false;
  }

  // The main window's position on the screen (its own area, without the manager's
  // frame), as xwininfo tells it; (0, 0) when it could not tell.
  Size position() {
    Size at;
    const std::string out = run_tool(display_, {"xwininfo", "-id", main_}, 15000).out;
    auto number_after = [&out](const std::string& label) {
      const size_t p = out.find(label);
      return p == std::string::npos ? 0 : std::atoi(out.c_str() + p + label.size());
    };
    at.width = number_after("Absolute upper-left X:");
    at.height = number_after("Absolute upper-left Y:");
    return at;
  }
  // What the screen shows of the main window's area from (left, top) to `bottom` pixels
  // above its bottom edge, rows of 0xRRGGBB; empty when no capture could be made.
  std::vector<uint32_t> picture(int left, int top, int bottom) {
    Capture c;
    if (!capture_screen(display_, &c)) return {};
    const Size at = position(), s = size();
    std::vector<uint32_t> out;
    for (int y = at.height + top; y < at.height + s.height - bottom; ++y)
      for (int x = at.width + left; x < at.width + s.width; ++x) out.push_back(c.at(x, y));
    return out;
  }
  // The same picture once the program has stopped drawing: two looks a second apart
  // that agree, the program having used less than a tenth of that second's processor
  // time between them (a pass that takes longer than a second between two updates of
  // the screen keeps it busy), within the bound; empty when it never settled.
  std::vector<uint32_t> settled_picture(int left, int top, int bottom, int bound_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    std::vector<uint32_t> last = picture(left, top, bottom);
    long cpu = program_->cpu_ms();
    while (running() && Clock::now() < until) {
      pause(1000);
      std::vector<uint32_t> now = picture(left, top, bottom);
      const long cpu_now = program_->cpu_ms();
      const bool idle = cpu < 0 || cpu_now < 0 || cpu_now - cpu < 100;
      if (!now.empty() && now == last && idle) return now;
      last.swap(now);
      cpu = cpu_now;
    }
    return {};
  }
  // The program's home folder (where the PDF file printer writes, having no documents
  // folder there).
  const std::string& home() const { return program_->home(); }

  // ---- Actions ----------------------------------------------------------------------------
  // The end of the user's session (SIGTERM), which asks the program for its Quit.
  bool end_session() { return program_->signal(SIGTERM); }
  // Keys typed on the main window: xdotool key names, blank-separated ("F1", "ctrl+q",
  // "Next Right").
  void keys(const std::string& names) {
    tool({"windowactivate", "--sync", main_});
    type(names);
  }
  // Keys typed wherever the keyboard is (an open menu, a dialog just answered).
  void type(const std::string& names) {
    std::vector<std::string> args = {"key"};
    std::istringstream in(names);
    for (std::string k; in >> k;) args.push_back(k);
    tool(args);
  }
  // Opens a menu of the bar by its Alt key and chooses the item `ups` times Up from the
  // first (round the end: 1 is the menu's last item), or the first item for 0. Counting
  // from the end passes over the grey items at the top that loads make grey.
  void menu(const std::string& alt_key, int ups) {
    keys(alt_key);
    pause(250);
    std::string names;
    for (int i = 0; i < ups; ++i) names += "Up ";
    type(names + "Return");
  }
  // A key typed on another window (a dialog, a message box).
  void answer(const std::string& window, const std::string& names) {
    tool({"windowactivate", "--sync", window});
    type(names);
  }
  // Mouse actions at points of the main window (window coordinates).
  void click(int x, int y) { tool({"mousemove", "--window", main_, num(x), num(y), "click", "1"}); }
  // `count` clicks `delay_ms` apart at one point.
  void clicks(int x, int y, int count, int delay_ms) {
    tool({"mousemove", "--window", main_, num(x), num(y), "click", "--repeat", num(count), "--delay", num(delay_ms),
          "1"});
  }
  void wheel(int x, int y, bool up) {
    tool({"mousemove", "--window", main_, num(x), num(y), "click", up ? "4" : "5"});
  }
  void drag(int x0, int y0, int x1, int y1) {
    tool({"mousemove", "--window", main_, num(x0), num(y0), "mousedown", "1", "mousemove", "--window", main_,
          num((x0 + x1) / 2), num((y0 + y1) / 2), "mousemove", "--window", main_, num(x1), num(y1), "mouseup",
          "1"});
  }
  static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  // ---- Loads ------------------------------------------------------------------------------
  // Whether the program's loads are over: the title shows `loaded` and no "Loading" for
  // two seconds on end (one load follows another with a moment between). A title that
  // reports a failed load ends the wait and is kept as a problem.
  bool loads_done(const std::string& loaded) {
    const std::string t = title();
    if (t.find("Cannot display") != std::string::npos) {
      problem("a load failed: \"" + t + "\"");
      return true;
    }
    if (t.find(loaded) == std::string::npos || t.find("Loading") != std::string::npos) {
      shown_since_ = Clock::time_point{};
      return false;
    }
    if (shown_since_ == Clock::time_point{}) shown_since_ = Clock::now();
    return Clock::now() - shown_since_ >= std::chrono::seconds(2);
  }
  // Does `round` over and over while the program loads, and `rounds_after` more times
  // once its loads are over (the first redraws of what was loaded). A load still going
  // on at the bound is a problem.
  void act_while_loading(const std::function<void(User&)>& round, const std::string& loaded, int rounds_after,
                         int bound_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    int after = -1;  // rounds done since the loads were over; -1 while they go on
    while (running()) {
      if (after < 0) {
        if (loads_done(loaded)) {
          after = 0;
        } else if (Clock::now() > until) {
          problem("still loading after " + std::to_string(bound_ms / 1000) + " s");
          return;
        }
      }
      if (after >= rounds_after) return;
      if (round)
        round(*this);
      else
        pause(100);
      if (after >= 0) ++after;
    }
  }

  // ---- Problems ---------------------------------------------------------------------------
  void problem(const std::string& what) {
    if (running()) problems_.insert(what);
  }
  // A window the user asked for did not come: either the request was lost or the
  // program's user-interface thread stood still. Where each thread was tells which.
  void missing_window(const std::string& what) {
    if (running()) problems_.insert(what + "; the program's threads meanwhile:\n" + program_->thread_stacks());
  }
  const std::set<std::string>& problems() const { return problems_; }

 private:
  static std::string num(int v) { return std::to_string(v); }
  ToolResult tool(const std::vector<std::string>& args) { return xdotool(display_, args, 15000); }

  std::string display_;
  RunningProgram* program_;
  std::string main_;
  Size size_;
  Clock::time_point shown_since_{};
  std::set<std::string> problems_;
};

}  // namespace x11_test
