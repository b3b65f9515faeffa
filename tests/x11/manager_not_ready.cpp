// The programs' main windows on a desktop whose window manager is not ready to map them
// when they start: each program, started as a user starts it on a private X server,
// shows its main window (viewable on the screen) within a bound. One row per program
// and per manager:
// - openbox started along with the program (the program a third of a second later, while
//   openbox is still taking the screen): the window is managed (WM_STATE Normal);
// - openbox held still when the program asks for the map, then gone (killed, the map
//   lost with it) and a new openbox started: the window is managed by the new one;
// - openbox held still for good, a manager that never answers: the window is shown all
//   the same.
//
// Skipped when Xvfb, openbox, xprop or xdotool is missing; the programs are built beside
// the tests.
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

// Bound for the main window to come on the screen: past the program's own wait for a
// manager that does not answer, on a loaded machine with a sanitized build.
constexpr int kShowBoundMs = 60000;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

enum class Manager {
  starting_along,   // openbox launched, the program a third of a second later
  lost_then_late,   // openbox held still at the map, killed, a new one started
  never_answering,  // openbox held still for good
};

struct ShowCase {
  const char* program;
  std::vector<std::string> args;
  const char* main;  // the main window's name (a pattern)
  Manager manager;
};

std::string fixture(const char* name) { return std::string(TM_FIXTURE_DIR) + "/sorbinel/browse/" + name; }

class ManagerNotReady : public ::testing::TestWithParam<ShowCase> {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
      if (tm_test::on_path(tool).empty()) GTEST_SKIP() << tool << " is not installed: the test needs it";
    if (!x11_test::WindowManager::installed()) GTEST_SKIP() << "openbox or xprop is not installed";
    path_ = x11_test::program_beside_tests(GetParam().program);
    if (access(path_.c_str(), X_OK) != 0) GTEST_SKIP() << path_ << " is not built beside the tests";
    std::string why;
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
    ASSERT_TRUE(run_->start(server_.display(), args, tm_test::fresh_dir("manager-not-ready")));
  }

  // The program's windows of that name, shown or not.
  std::vector<std::string> windows_named(const std::string& pattern) {
    std::vector<std::string> out;
    std::istringstream in(x11_test::xdotool(server_.display(), {"search", "--name", pattern}, 5000).out);
    for (std::string id; std::getline(in, id);)
      if (!id.empty()) out.push_back(id);
    return out;
  }
  std::string look(const std::vector<std::string>& argv) {
    return x11_test::run_tool(server_.display(), argv, 5000).out;
  }
  bool viewable(const std::string& id) { return look({"xwininfo", "-id", id}).find("IsViewable") != std::string::npos; }
  bool managed(const std::string& id) {
    return look({"xprop", "-id", id, "WM_STATE"}).find("window state: Normal") != std::string::npos;
  }

  // Waits for a window of that name that is viewable (and managed, when asked) within the
  // bound; "" when none came.
  std::string shown_window(const std::string& pattern, bool and_managed, int bound_ms = kShowBoundMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    while (Clock::now() < until) {
      for (const std::string& id : windows_named(pattern))
        if (viewable(id) && (!and_managed || managed(id))) return id;
      pause_ms(100);
    }
    return {};
  }
  // What the windows of that name are, for a failure's message.
  std::string state_of(const std::string& pattern) {
    std::string out;
    for (const std::string& id : windows_named(pattern))
      out += id + (viewable(id) ? " viewable" : " not viewable") + (managed(id) ? " managed; " : " unmanaged; ");
    return out.empty() ? "no window of that name" : out;
  }
  // Waits until the program has made its main window (and so asked for its map).
  bool window_made(const std::string& pattern) {
    const auto until = Clock::now() + std::chrono::milliseconds(kShowBoundMs);
    while (Clock::now() < until) {
      if (!windows_named(pattern).empty()) return true;
      pause_ms(50);
    }
    return false;
  }

  std::string path_;
  x11_test::XServer server_;
  x11_test::WindowManager manager_;
  std::unique_ptr<x11_test::RunningProgram> run_;
};

TEST_P(ManagerNotReady, TheMainWindowIsShown) {
  const ShowCase& c = GetParam();
  std::string why;
  switch (c.manager) {
    case Manager::starting_along: {
      ASSERT_TRUE(manager_.launch(server_.display())) << "openbox could not be started";
      pause_ms(350);  // the user's timing: the program follows the manager closely
      start_program();
      const std::string w = shown_window(c.main, true);
      EXPECT_FALSE(w.empty()) << "the main window was not shown and managed: " << state_of(c.main);
      break;
    }
    case Manager::lost_then_late: {
      ASSERT_TRUE(manager_.start(server_.display(), &why)) << why;
      manager_.pause();
      start_program();
      ASSERT_TRUE(window_made(c.main)) << "the program made no main window";
      manager_.crash();
      ASSERT_TRUE(manager_.start(server_.display(), &why)) << why;
      const std::string w = shown_window(c.main, true);
      EXPECT_FALSE(w.empty()) << "the main window was not shown and managed: " << state_of(c.main);
      break;
    }
    case Manager::never_answering: {
      ASSERT_TRUE(manager_.start(server_.display(), &why)) << why;
      manager_.pause();
      start_program();
      const std::string w = shown_window(c.main, false);
      EXPECT_FALSE(w.empty()) << "the main window was not shown: " << state_of(c.main);
      break;
    }
  }
  EXPECT_TRUE(run_->running()) << "the program ended";
}

const char* manager_name(Manager m) {
  switch (m) {
    case Manager::starting_along: return "StartingAlong";
    case Manager::lost_then_late: return "LostTheMapThenStartedLate";
    case Manager::never_answering: return "NeverAnswering";
  }
  return "";
}

std::vector<ShowCase> cases() {
  std::vector<ShowCase> out;
  for (Manager m : {Manager::starting_along, Manager::lost_then_late, Manager::never_answering}) {
    out.push_back({"quellix", {"-diffuseoff"}, "^Quellix", m});
    out.push_back({"tarmelo", {}, "^Tarmelo", m});
    out.push_back({"sorbinel", {fixture("01_red.png")}, "01_red\\.png", m});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Programs, ManagerNotReady, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ShowCase>& info) {
                           return std::string(info.param.program) + "_" + manager_name(info.param.manager);
                         });

}  // namespace
