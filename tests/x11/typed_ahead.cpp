// A menu command typed ahead of a shortcut, on a desktop: the program runs on a private X
// server under a window manager (openbox), and xdotool acts as the user. A menu's first
// item is chosen with Return and Ctrl+N is typed right after it, both while the program
// stands still (stopped), as on a loaded machine: the shortcut's "Real time navigation"
// window opens, and the menu's command, which arrives after it, opens no second window
// over it. The diffusion program's Diffusion menu ("Diffusion addresses") and the map
// program's File menu (the Open chooser).
//
// Skipped when Xvfb, openbox or xdotool is missing; the programs are built beside the tests.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/x11/x_program.h"

namespace {

using x11_test::Clock;

constexpr int kWindowBoundMs = 60000;  // a sanitized program's start, or a window asked for, on a loaded machine

struct Row {
  const char* program;
  const char* main;         // the main window's name, a regular expression
  const char* menu_key;     // opens the menu, its first item lit
  const char* menu_window;  // what that item opens
};

const Row kRows[] = {
    {"quellix", "^Quellix", "alt+d", "^Diffusion addresses$"},
    {"tarmelo", "^Tarmelo", "alt+f", "^Loading file"},
};

void PrintTo(const Row& r, std::ostream* out) { *out << r.program; }

class TypedAhead : public x11_test::ProgramOnScreen, public ::testing::WithParamInterface<Row> {
 protected:
  const char* program_name() const override { return GetParam().program; }

  void keys(const std::string& k) { xdotool({"key", k}); }
  // Waits until the program has used less than a tenth of a second of processor time in
  // a second, within the bound: whatever its loop had queued has been handled.
  bool settled(int bound_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    long cpu = run_.cpu_ms();
    while (run_.running() && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const long now = run_.cpu_ms();
      if (cpu >= 0 && now >= 0 && now - cpu < 100) return true;
      cpu = now;
    }
    return false;
  }

  x11_test::RunningProgram run_;
};

TEST_P(TypedAhead, AMenuCommandBehindAShortcutsWindowOpensNoSecondWindow) {
  const Row& row = GetParam();
  ASSERT_TRUE(run_.start(server_.display(), {program_}, tm_test::fresh_dir("typed-ahead-home")));
  const std::string main = window_named(row.main, kWindowBoundMs);
  ASSERT_FALSE(main.empty()) << "the main window did not come";
  xdotool({"windowactivate", "--sync", main});
  keys(row.menu_key);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the menu opens
  run_.pause();
  keys("Return");
  keys("ctrl+n");
  run_.resume();
  ASSERT_FALSE(window_named("^Real time navigation$", kWindowBoundMs).empty()) << "Ctrl+N opened no window";
  ASSERT_TRUE(settled(kWindowBoundMs)) << "the program never fell idle";
  EXPECT_TRUE(xdotool({"search", "--onlyvisible", "--name", row.menu_window}).out.empty())
      << "the menu's command opened a second window over the navigation window";
}

INSTANTIATE_TEST_SUITE_P(Programs, TypedAhead, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.program); });

}  // namespace
