// Keys typed ahead of a busy program, on a desktop: the program runs on a private X server
// under a window manager (openbox), and xdotool acts as the user. The keys are typed
// while the program stands still (stopped), as on a loaded machine, and the program then
// takes them all at once:
// - a menu command chosen with Return and a shortcut typed right after it: the menu's
//   command is handled first, and the shortcut goes to the window it opened (Ctrl+Q ends
//   nothing, Ctrl+O or Ctrl+N opens nothing behind it);
// - text typed across Tab in the diffusion program's "Diffusion addresses" window: what
//   follows the Tab lands in the port field;
// - F12 typed right after the first Ctrl+P, whose Print dialog a worker prepares: F12
//   goes to the Print dialog and opens no information window beside it;
// - keys typed in the map program's "Find place name" window before the user brings the
//   main window forward: they stay with the field, and only the keys after go to the
//   main window;
// - Ctrl+P then the window manager's Alt+F4 on the main window: the close is judged
//   once the Print dialog holds the main window, and leaves the program running.
// - Ctrl+P and F12 with a print server that takes the connection and never answers: the
//   dialog still opens within a few seconds and takes the keys typed after Ctrl+P.
//
// Skipped when Xvfb, openbox or xdotool is missing; the programs are built beside the tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/silent_server.h"
#include "tests/support/test_env.h"
#include "tests/x11/x_program.h"

namespace {

using x11_test::Clock;

constexpr int kWindowBoundMs = 60000;  // a sanitized program's start, or a window asked for, on a loaded machine

class TypedAhead : public x11_test::ProgramOnScreen {
 protected:
  const char* program_name() const override { return program_; }

  // Starts the program and gives its main window the keyboard; "" when it did not come.
  std::string start(const char* program, const char* main, std::vector<std::string> args = {},
                    const std::vector<std::string>& env = {}) {
    program_ = program;
    const std::string path = beside_tests(program);
    if (access(path.c_str(), X_OK) != 0) return {};
    args.insert(args.begin(), path);
    run_ = std::make_unique<x11_test::RunningProgram>();  // the one before, if any, is killed
    if (!run_->start(server_.display(), args, tm_test::fresh_dir("typed-ahead-home"), env)) return {};
    const std::string w = window_named(main, kWindowBoundMs);
    if (w.empty() || !settled(kWindowBoundMs)) return {};  // its start-up done (its menu bar made)
    xdotool({"windowactivate", "--sync", w});
    return w;
  }
  // The keys typed while the program stands still; it then goes on.
  void typed_while_stopped(const std::string& keys) {
    run_->pause();
    xdotool(key_args(keys));
    run_->resume();
  }
  static std::vector<std::string> key_args(const std::string& keys) {
    std::vector<std::string> args = {"key"};
    for (size_t at = 0; at < keys.size();) {
      const size_t end = keys.find(' ', at);
      args.push_back(keys.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? keys.size() : end + 1;
    }
    return args;
  }
  // Waits until the program has used less than a tenth of a second of processor time in
  // a second, within the bound: whatever its loop had queued has been handled.
  bool settled(int bound_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    long cpu = run_->cpu_ms();
    while (run_->running() && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const long now = run_->cpu_ms();
      if (cpu >= 0 && now >= 0 && now - cpu < 100) return true;
      cpu = now;
    }
    return false;
  }
  // Waits, within the bound, until the window manager has handled what came to it before
  // (the keys it binds): it handles a request to change the number of desktops in turn,
  // so once the change shows, the rest is done. The number is then put back.
  bool manager_caught_up(int bound_ms) {
    const int was = std::atoi(xdotool({"get_num_desktops"}).out.c_str());
    if (was <= 0) return false;
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    bool done = false;
    for (const int n : {was + 1, was}) {
      xdotool({"set_num_desktops", std::to_string(n)});
      done = false;
      while (!done && Clock::now() < until) {
        done = std::atoi(xdotool({"get_num_desktops"}).out.c_str()) == n;
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    return done;
  }
  bool shown(const std::string& pattern) {
    return !xdotool({"search", "--onlyvisible", "--name", pattern}).out.empty();
  }

  const char* program_ = "tarmelo";
  std::unique_ptr<x11_test::RunningProgram> run_;
};

struct MenuRow {
  const char* what;
  const char* program;
  const char* main;     // the main window's name, a regular expression
  const char* keys;     // the menu worked by keys, then a shortcut
  const char* opened;   // the window the menu's command opens
  const char* not_opened;  // a window the shortcut would have opened on the main window (null: Ctrl+Q)
};

const MenuRow kMenuRows[] = {
    {"map program, export then Ctrl+Q", "tarmelo", "^Tarmelo", "alt+f Down Return ctrl+q", "^Graphic data export$",
     nullptr},
    {"map program, export then Ctrl+O", "tarmelo", "^Tarmelo", "alt+f Down Return ctrl+o", "^Graphic data export$",
     "^Loading file"},
    {"map program, open then Ctrl+N", "tarmelo", "^Tarmelo", "alt+f Return ctrl+n", "^Loading file",
     "^Real time navigation$"},
    {"diffusion program, addresses then Ctrl+Q", "quellix", "^Quellix", "alt+d Return ctrl+q",
     "^Diffusion addresses$", nullptr},
    {"diffusion program, addresses then Ctrl+N", "quellix", "^Quellix", "alt+d Return ctrl+n",
     "^Diffusion addresses$", "^Real time navigation$"},
};

TEST_F(TypedAhead, AMenusCommandComesBeforeTheShortcutTypedAfterIt) {
  for (const MenuRow& row : kMenuRows) {
    SCOPED_TRACE(row.what);
    const std::string main = start(row.program, row.main);
    ASSERT_FALSE(main.empty()) << "the main window did not come, or the program never fell idle";
    typed_while_stopped(row.keys);
    EXPECT_FALSE(window_named(row.opened, kWindowBoundMs).empty()) << "the menu's command opened no window";
    EXPECT_TRUE(settled(kWindowBoundMs)) << "the program never fell idle";
    EXPECT_TRUE(run_->running()) << "the shortcut typed after the menu's Return acted on the main window";
    if (row.not_opened)
      EXPECT_FALSE(shown(row.not_opened)) << "the shortcut typed after the menu's Return opened a window";
  }
}

// "Add" with a port past any port asks the user to mend the address: the box comes only
// when the port field holds it, not when it went to the host field.
TEST_F(TypedAhead, TextTypedAcrossTabLandsInTheNextField) {
  const std::string main = start("quellix", "^Quellix", {"-diffuseoff"});
  ASSERT_FALSE(main.empty()) << "the main window did not come";
  xdotool({"key", "alt+d", "Return"});
  const std::string addresses = window_named("^Diffusion addresses$", kWindowBoundMs);
  ASSERT_FALSE(addresses.empty()) << "no diffusion addresses window";
  xdotool({"windowactivate", "--sync", addresses});
  xdotool({"mousemove", "--window", addresses, "60", "42", "click", "1"});  // the host field
  typed_while_stopped("1 2 7 period 0 period 0 period 1 Tab 9 9 9 9 9");
  ASSERT_TRUE(settled(kWindowBoundMs)) << "the program never fell idle";
  xdotool({"mousemove", "--window", addresses, "520", "42", "click", "1"});  // "+"
  EXPECT_FALSE(window_named("^Invalid address$", kWindowBoundMs).empty())
      << "the port typed after Tab did not reach the port field";
}

struct PrintRow {
  const char* what;
  const char* program;
  const char* main;
  std::vector<std::string> args;
  const char* beside;  // what F12 opens on the main window
};

TEST_F(TypedAhead, AKeyTypedAsThePrintDialogComesGoesToIt) {
  const std::string image = std::string(TM_FIXTURE_DIR) + "/sorbinel/browse/01_red.png";
  const PrintRow rows[] = {
      {"viewer", "sorbinel", "01_red\\.png", {image}, "^File information$"},
      {"map program", "tarmelo", "^Tarmelo", {}, "^Environment variables$"},
  };
  for (const PrintRow& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string main = start(row.program, row.main, row.args);
    ASSERT_FALSE(main.empty()) << "the main window did not come, or the program never fell idle";
    typed_while_stopped("ctrl+p F12");
    EXPECT_FALSE(window_named("^Print$", kWindowBoundMs).empty()) << "Ctrl+P opened no Print dialog";
    EXPECT_TRUE(settled(kWindowBoundMs)) << "the program never fell idle";
    EXPECT_FALSE(shown(row.beside)) << "F12 went to the main window beside the Print dialog";
  }
}

// F12 typed in the "Find place name" window's field goes nowhere; on the main window it
// opens "Environment variables". Typed while the program stands still, before the user
// brings the main window forward, it is the field's, with the letters before it.
TEST_F(TypedAhead, KeysTypedBeforeTheUserSwitchesWindowStayWithTheirWindow) {
  const std::string main = start("tarmelo", "^Tarmelo");
  ASSERT_FALSE(main.empty()) << "the main window did not come, or the program never fell idle";
  xdotool({"key", "ctrl+f"});
  const std::string find = window_named("^Find place name$", kWindowBoundMs);
  ASSERT_FALSE(find.empty()) << "Ctrl+F opened no Find place name window";
  ASSERT_TRUE(settled(kWindowBoundMs)) << "the program never fell idle";
  xdotool({"key", "x"});
  run_->pause();
  xdotool(key_args("a b c F12"));
  xdotool({"windowactivate", "--sync", main});
  run_->resume();
  EXPECT_TRUE(settled(kWindowBoundMs)) << "the program never fell idle";
  EXPECT_FALSE(shown("^Environment variables$")) << "keys typed before the switch went to the main window";
  // The switch itself was made: the keys typed now are the main window's.
  xdotool({"key", "F12"});
  EXPECT_FALSE(window_named("^Environment variables$", kWindowBoundMs).empty())
      << "F12 typed after the switch did not reach the main window";
}

// The window manager's Alt+F4 typed right after Ctrl+P closes the main window as the
// screen saw it then; by the time the program takes it the Print dialog holds the main
// window, so the close is not made under it and the program goes on.
TEST_F(TypedAhead, TheManagersCloseTypedAfterCtrlPLeavesTheProgramUnderThePrintDialog) {
  constexpr int kCloseBoundMs = 8000;  // a close made under the dialog ended the program within 3 s
  const std::string main = start("tarmelo", "^Tarmelo");
  ASSERT_FALSE(main.empty()) << "the main window did not come, or the program never fell idle";
  // The manager's close must reach the main window while the program stands still, as
  // it does on a busy program, not the Print dialog once it has come.
  run_->pause();
  xdotool(key_args("ctrl+p alt+F4"));
  ASSERT_TRUE(manager_caught_up(kWindowBoundMs)) << "the window manager did not answer";
  run_->resume();
  ASSERT_FALSE(window_named("^Print$", kWindowBoundMs).empty())
      << "Ctrl+P opened no Print dialog" << (run_->running() ? "" : ": the program ended");
  EXPECT_LT(run_->wait_exit(kCloseBoundMs), 0) << "the close ended the program under the Print dialog";
  EXPECT_TRUE(shown("^Print$")) << "the Print dialog went";
  EXPECT_TRUE(run_->running());
}

// The printer list gives up on the silent server after a few seconds, and the input
// kept for the dialog meanwhile goes to it: F12 opens nothing beside it, and the dialog
// then answers Escape. Before, Ctrl+P held every key and click for a minute.
TEST_F(TypedAhead, KeysTypedAfterCtrlPReachThePrintDialogWhenThePrintServerIsSilent) {
  constexpr int kPrintBoundMs = 20000;  // the list's bound of a few seconds, on a loaded machine
  tm_test::SilentServer print_server;
  const std::string main = start("tarmelo", "^Tarmelo", {}, {"CUPS_SERVER=" + print_server.address()});
  ASSERT_FALSE(main.empty()) << "the main window did not come, or the program never fell idle";
  xdotool({"key", "ctrl+p", "F12"});
  EXPECT_FALSE(window_named("^Print$", kPrintBoundMs).empty())
      << "no Print dialog within " << kPrintBoundMs / 1000 << " s of Ctrl+P with a print server that does not answer";
  EXPECT_GE(print_server.connections(), 1) << "the print server was never asked";
  EXPECT_TRUE(settled(kWindowBoundMs)) << "the program never fell idle";
  EXPECT_FALSE(shown("^Environment variables$")) << "F12 went to the main window beside the Print dialog";
  xdotool({"key", "Escape"});
  EXPECT_TRUE(gone("^Print$")) << "the Print dialog did not take the keys";
}

}  // namespace
