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
//   dialog and pressing Return there opens no second chooser.
//
// Skipped when Xvfb, openbox or xdotool is missing; the programs are built beside the tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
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

class WindowFocus : public ::testing::Test {
 protected:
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
  type_in(dialog, "Tab Return");  // the "..." button
  ASSERT_FALSE(window_named("^Browse for Folder$").empty()) << "the dialog's \"...\" opened no folder chooser";
  pause_ms(500);
  xdotool({"windowactivate", dialog});
  pause_ms(500);
  xdotool({"key", "Return"});
  pause_ms(1500);
  EXPECT_LE(windows_named("^Browse for Folder$").size(), 1u)
      << "Return in the export dialog behind its chooser opened a second chooser";
  // Everything closes again, and the program ends from its main window.
  for (int i = 0; i < 4 && !windows_named("^Browse for Folder$|^GPS data export$").empty(); ++i) {
    const std::vector<std::string> open = windows_named("^Browse for Folder$|^GPS data export$");
    type_in(open.back(), "Escape");
    pause_ms(500);
  }
  EXPECT_TRUE(gone("^Browse for Folder$|^GPS data export$"));
  type_in(main, "ctrl+q");
  EXPECT_EQ(run_->wait_exit(30000), 0) << "Ctrl+Q did not end the program";
}

}  // namespace
