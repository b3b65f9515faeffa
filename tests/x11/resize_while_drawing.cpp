// A window resized over and over while its map is being drawn: the map program (an
// OziExplorer map over a large image) and the image viewer (the large image itself) run
// on a private X server under a window manager (openbox), and xdotool resizes the main
// window many times, a little more than the redraw's resize pause apart, so that redraw
// passes run between the resizes and are cut into by the next one; the viewer is also
// zoomed out and in and its information window (F12) opened and closed between resizes,
// so that passes complete pictures between them. Each program must then end normally
// with status 0: under ThreadSanitizer (`make tsan`, halt_on_error)
// any data race between the resize on the user-interface thread and the pass on the
// task thread ends the program at once with another status; under AddressSanitizer a
// buffer freed or resized under the pass does. Skipped when Xvfb, openbox or xdotool is
// missing; the programs are built beside the tests.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/x11/large_inputs.h"
#include "tests/x11/x_program.h"
#include "tests/x11/x_server.h"

namespace {

using x11_test::Clock;

// Large enough that drawing it at the size of the screen takes a while: every screen
// pixel is the mean of several image pixels.
constexpr int kImageWidth = 2400;
constexpr int kImageHeight = 1800;
constexpr int kResizes = 24;
// The redraw waits 100 ms after a resize before it draws: resizes further apart than
// that let passes start in between.
constexpr int kResizeGapMs = 180;
// Rounds of the viewer's zooms, information window and resizes; their resizes come at
// gaps from kResizeGapMs to kResizeGapMs + kGapSpreadMs, so that they fall at every
// stage of the passes (drawing, completing a picture, done).
constexpr int kViewerRounds = 8;
constexpr int kGapSpreadMs = 240;

class ResizeWhileDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (tm_test::on_path(tool).empty()) GTEST_SKIP() << tool << " is not installed: the test needs it";
    if (!x11_test::WindowManager::installed()) GTEST_SKIP() << "openbox or xprop is not installed";
    dir_ = tm_test::fresh_dir("resize-while-drawing");
    image_ = x11_test::write_ppm(dir_ + "large.ppm", kImageWidth, kImageHeight);
    ASSERT_FALSE(image_.empty()) << "the image could not be written";
    std::string why;
    ASSERT_TRUE(server_.start(&why)) << why;
    ASSERT_TRUE(manager_.start(server_.display(), &why)) << why;
  }
  void TearDown() override {
    manager_.stop();
    server_.stop();
  }

  void start(const char* program, const std::string& file) {
    const std::string path = x11_test::program_beside_tests(program);
    ASSERT_EQ(access(path.c_str(), X_OK), 0) << path << " is not built beside the tests";
    ASSERT_TRUE(run_.start(server_.display(), {path, file}, dir_));
  }
  x11_test::ToolResult xdotool(std::vector<std::string> args) { return x11_test::xdotool(server_.display(), args); }
  // Whether the window's title comes to hold `part`, and not `absent`, within the bound.
  bool title_shows(const std::string& window, const std::string& part, const std::string& absent = {},
                   int bound_ms = 60000) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    while (Clock::now() < until) {
      const std::string title = xdotool({"getwindowname", window}).out;
      if (title.find(part) != std::string::npos && (absent.empty() || title.find(absent) == std::string::npos))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Sizes from small to nearly the whole screen and back, each one different from the
  // last: every resize changes the page of the pass under way.
  void resize_many_times(const std::string& window) {
    for (int i = 0; i < kResizes; ++i) {
      const int width = 420 + (i * 263) % 760;
      const int height = 320 + (i * 197) % 560;
      xdotool({"windowsize", window, std::to_string(width), std::to_string(height)});
      std::this_thread::sleep_for(std::chrono::milliseconds(kResizeGapMs));
    }
  }

  std::string dir_, image_;
  x11_test::XServer server_;
  x11_test::WindowManager manager_;
  x11_test::RunningProgram run_;
};

TEST_F(ResizeWhileDrawing, TheMapProgramEndsCleanlyAfterResizesDuringRedraws) {
  const std::string map = x11_test::write_ozi_map(dir_ + "large.map", "large.ppm", kImageWidth, kImageHeight);
  start("tarmelo", map);
  const std::string main = x11_test::window_named(server_.display(), "^Tarmelo");
  ASSERT_FALSE(main.empty()) << "the main window did not come";
  // The map's system in the title: the image is loaded and its first pass is posted.
  ASSERT_TRUE(title_shows(main, "WGS 84")) << "the map was not loaded";
  resize_many_times(main);
  xdotool({"windowactivate", "--sync", main});
  xdotool({"key", "ctrl+q"});
  EXPECT_EQ(run_.wait_exit(60000), 0) << "the map program did not end normally (66: a ThreadSanitizer report)";
}

TEST_F(ResizeWhileDrawing, TheViewerEndsCleanlyAfterResizesDuringRedraws) {
  start("sorbinel", image_);
  const std::string main = x11_test::window_named(server_.display(), "large\\.ppm", 60000);
  ASSERT_FALSE(main.empty()) << "the main window did not come";
  // "Loading ..." leaves the title once the image is read and its first pass posted.
  ASSERT_TRUE(title_shows(main, "large.ppm", "Loading")) << "the image was not loaded";
  resize_many_times(main);
  xdotool({"windowactivate", "--sync", main});
  xdotool({"key", "Escape"});
  EXPECT_EQ(run_.wait_exit(60000), 0) << "the viewer did not end normally (66: a ThreadSanitizer report)";
}

// The viewer zoomed out and in, its information window (F12) opened and closed, and its
// window resized between each of these while the passes they ask for draw: a pass that
// completes a picture, then a resize that comes before the next. The resizes fall while
// passes of every kind run (a zoomed-out picture drawn whole at once, a zoomed-in one
// drawn in part, the window held under the information window).
TEST_F(ResizeWhileDrawing, TheViewerEndsCleanlyAfterZoomsInformationAndResizesDuringRedraws) {
  start("sorbinel", image_);
  const std::string main = x11_test::window_named(server_.display(), "large\\.ppm", 60000);
  ASSERT_FALSE(main.empty()) << "the main window did not come";
  ASSERT_TRUE(title_shows(main, "large.ppm", "Loading")) << "the image was not loaded";
  const auto resize = [&](int i) {
    xdotool({"windowsize", main, std::to_string(420 + (i * 263) % 760), std::to_string(320 + (i * 197) % 560)});
    std::this_thread::sleep_for(std::chrono::milliseconds(kResizeGapMs + (i * 71) % kGapSpreadMs));
  };
  const auto keys = [&](const std::string& window, const char* names) {
    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", names});
  };
  for (int round = 0, i = 0; round < kViewerRounds; ++round) {
    keys(main, "F2");
    resize(i++);
    resize(i++);
    keys(main, "F12");
    const std::string info = x11_test::window_named(server_.display(), "^File information$", 30000);
    ASSERT_FALSE(info.empty()) << "F12 opened no information window";
    resize(i++);
    keys(info, "Escape");
    ASSERT_TRUE(x11_test::window_gone(server_.display(), "^File information$", 30000))
        << "the information window did not close";
    resize(i++);
    keys(main, "F1");
    resize(i++);
    resize(i++);
  }
  xdotool({"windowactivate", "--sync", main});
  xdotool({"key", "Escape"});
  EXPECT_EQ(run_.wait_exit(60000), 0) << "the viewer did not end normally (66: a ThreadSanitizer report)";
}

}  // namespace
