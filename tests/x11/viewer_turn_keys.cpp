// A burst of keys typed on the image viewer as it turns a large picture, as a user typed
// it: F7 with zoom and scroll keys behind it, then a moment later F8 with more of them.
// The keys wait for each turn's end and run once, in order. The viewer used to go on
// handling the same waiting keys for ever once the first turn was over: it used a whole
// core for as long as it ran, its memory grew, the second turn never came and Escape and
// the window's close went unanswered. It must come to rest (the processor time it takes
// over a second of real time falls low) and then end on Escape, or on the window's close.
//
// Skipped when Xvfb, openbox or xdotool is missing; the viewer is built beside the tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/test_env.h"
#include "tests/x11/large_inputs.h"
#include "tests/x11/x_program.h"
#include "tests/x11/x_user.h"

namespace fs = std::filesystem;

namespace {

using x11_test::Clock;

// 72 MB of pixels: each turn takes the viewer a while, so the keys come during the first.
constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kShowBoundMs = 120000;
// Two turns of the picture and the redraws after them, under a sanitizer on a loaded
// machine, end well within this.
constexpr int kRestBoundMs = 240000;
// At rest, the viewer takes next to no processor time. At work, even on a machine so
// loaded that it has a tenth of a core, it takes several times this over the look.
constexpr int kLookMs = 3000;
constexpr long kRestCpuMs = 60;
constexpr int kExitBoundMs = 30000;

// How the user ends the viewer once it is at rest.
struct ending {
  const char* name;
  const char* keys;  // typed on the main window
};

class ViewerTurnKeys : public x11_test::ProgramOnScreen, public ::testing::WithParamInterface<ending> {
 protected:
  const char* program_name() const override { return "sorbinel"; }

  static void SetUpTestSuite() {
    folder_ = new std::string(tm_test::fresh_dir("viewer-turn-keys"));
    written_ = !x11_test::write_png(*folder_ + "big.png", kWidth, kHeight).empty();
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*folder_, ec);
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    x11_test::ProgramOnScreen::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(written_) << "the picture could not be written in " << *folder_;
  }

  // Whether the program comes to take less than kRestCpuMs of processor time over
  // kLookMs of real time, within the bound.
  static bool comes_to_rest(x11_test::RunningProgram* run, long* last_cpu_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(kRestBoundMs);
    long cpu = run->cpu_ms();
    while (run->running() && x11_test::ms_left(until) > 0) {
      x11_test::User::pause(kLookMs);
      const long now = run->cpu_ms();
      *last_cpu_ms = now - cpu;
      if (cpu >= 0 && now >= 0 && now - cpu < kRestCpuMs) return true;
      cpu = now;
    }
    return false;
  }

  static std::string* folder_;
  static bool written_;
};

std::string* ViewerTurnKeys::folder_ = nullptr;
bool ViewerTurnKeys::written_ = false;

void PrintTo(const ending& e, std::ostream* os) { *os << e.name; }

TEST_P(ViewerTurnKeys, TheViewerComesToRestAndAnswers) {
  const ending& e = GetParam();
  const std::string home = tm_test::fresh_dir("viewer-turn-keys-home");
  x11_test::RunningProgram run;
  ASSERT_TRUE(run.start(server_.display(), {program_, "big.png"}, home, {}, *folder_));
  const std::string window = window_named("big\\.png", kShowBoundMs);
  ASSERT_FALSE(window.empty()) << "the viewer did not show the picture";
  x11_test::User user(server_.display(), &run, window);
  ASSERT_FALSE(user.settled_picture(0, 0, 0, kShowBoundMs).empty()) << "the picture was never drawn";

  // The viewer is held still while the keys are typed, as on a loaded machine where the
  // first turn outlasts the burst: it then finds them all waiting, F7 first.
  run.pause();
  user.keys("F7 F1 F2 Up Down F1 F2 Left Right F1");
  x11_test::User::pause(100);
  user.type("F8 F1 F2 Up Down");
  run.resume();
  long last_cpu_ms = -1;
  const bool rest = comes_to_rest(&run, &last_cpu_ms);
  ASSERT_TRUE(run.running()) << "the viewer ended (status " << run.wait_exit(0) << ")";
  EXPECT_TRUE(rest) << "the viewer still took " << last_cpu_ms << " ms of processor time over " << kLookMs << " ms after "
                    << kRestBoundMs << " ms\n"
                    << run.thread_stacks();

  xdotool({"windowactivate", "--sync", window});
  user.type(e.keys);
  EXPECT_EQ(run.wait_exit(kExitBoundMs), 0) << "the viewer did not end on " << e.keys << "\n" << run.thread_stacks();
}

INSTANTIATE_TEST_SUITE_P(Endings, ViewerTurnKeys,
                         ::testing::Values(ending{"Escape", "Escape"},
                                           // The window's close, as the window manager's
                                           // Alt+F4 asks for it.
                                           ending{"WindowClose", "alt+F4"}),
                         [](const ::testing::TestParamInfo<ending>& info) { return std::string(info.param.name); });

}  // namespace
