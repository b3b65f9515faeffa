// The image viewer's first view under a window manager, as a user met it: started on a
// picture ("sorbinel relief.png"), it showed a grey document area with the vertical
// scroll thumb at the bottom in about half of the starts; Home then showed the picture.
//
// The viewer sized its window to the picture only after it was shown at the work area's
// size. The manager framed and showed the window at the size it was asked to map, and
// only then took the resize the viewer had asked right after: the window went through
// the larger size again, and when the first picture was centred in that size (the
// manager's answers read in two looks, the first file shown between them) the smaller
// size that came next left the picture outside the window. Which look takes which
// answer depends on the machine's load; what the manager is asked to map does not. So
// the manager is held still as the viewer starts: the window it finds waiting for its
// map must have the picture's size already, and once the manager goes on, the document
// area must hold the picture.
//
// Skipped when Xvfb, openbox or xdotool is missing; the viewer is built beside the tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/x11/x_program.h"
#include "tests/x11/x_user.h"

namespace {

using x11_test::Clock;

constexpr int kBoundMs = 60000;
// The document area: below the toolbar and its path field, left of the vertical scroll
// bar and above the horizontal one.
constexpr int kDocumentTop = 48;
constexpr int kScrollBar = 20;
constexpr int kScreenWidth = 1280, kScreenHeight = 1024;  // the fixture's screen

class ViewerFirstView : public x11_test::ProgramOnScreen {
 protected:
  const char* program_name() const override { return "sorbinel"; }

  // The viewer's main window as soon as it exists on the server, shown or not ("" when
  // none came within the bound). Looked for as fast as the tool goes: the viewer makes
  // it and sizes it within a moment.
  std::string window_made(x11_test::RunningProgram* run) {
    const auto until = Clock::now() + std::chrono::milliseconds(kBoundMs);
    while (run->running() && x11_test::ms_left(until) > 0) {
      const x11_test::ToolResult r = xdotool({"search", "--name", "^(Sorbinel|relief)"}, 5000);
      if (r.ran && !r.out.empty()) return r.out.substr(0, r.out.find('\n'));
    }
    return {};
  }

  // The X window's size as the server has it.
  x11_test::User::Size window_size(const std::string& window) {
    const std::string info = x11_test::run_tool(server_.display(), {"xwininfo", "-id", window}, 5000).out;
    auto number_after = [&info](const std::string& label) {
      const size_t p = info.find(label);
      return p == std::string::npos ? -1 : std::atoi(info.c_str() + p + label.size());
    };
    return x11_test::User::Size{number_after("Width:"), number_after("Height:")};
  }

  // The document area as the screen shows it now, its size read afresh (the window may
  // have been resized): rows of 0xRRGGBB; empty when it could not be taken.
  std::vector<uint32_t> document_area(const std::string& window) {
    const std::string info = x11_test::run_tool(server_.display(), {"xwininfo", "-id", window}, 5000).out;
    auto number_after = [&info](const std::string& label) {
      const size_t p = info.find(label);
      return p == std::string::npos ? -1 : std::atoi(info.c_str() + p + label.size());
    };
    const int x = number_after("Absolute upper-left X:"), y = number_after("Absolute upper-left Y:");
    const int w = number_after("Width:"), h = number_after("Height:");
    x11_test::Capture c;
    if (x < 0 || y < 0 || w <= kScrollBar || h <= kDocumentTop + kScrollBar) return {};
    if (!x11_test::capture_screen(server_.display(), &c)) return {};
    std::vector<uint32_t> out;
    out.push_back(uint32_t(w) << 16 | uint32_t(h));  // a change of size is a change
    for (int row = y + kDocumentTop; row < y + h - kScrollBar; ++row)
      for (int col = x; col < x + w - kScrollBar; ++col) out.push_back(c.at(col, row));
    return out;
  }

  // The document area once the viewer has stopped drawing and resizing: two looks a
  // second apart that agree, within the bound; empty when it never settled.
  std::vector<uint32_t> settled_area(x11_test::RunningProgram* run, const std::string& window) {
    const auto until = Clock::now() + std::chrono::milliseconds(kBoundMs);
    std::vector<uint32_t> last = document_area(window);
    while (run->running() && x11_test::ms_left(until) > 0) {
      x11_test::User::pause(1000);
      std::vector<uint32_t> now = document_area(window);
      if (!now.empty() && now == last) return now;
      last.swap(now);
    }
    return {};
  }

  // The share of the area's most common colour (1 for an empty area).
  static double flat_share(const std::vector<uint32_t>& area) {
    if (area.size() < 2) return 1.0;
    std::map<uint32_t, size_t> count;
    size_t most = 0;
    for (size_t i = 1; i < area.size(); ++i) most = std::max(most, ++count[area[i]]);
    return double(most) / double(area.size() - 1);
  }
};

TEST_F(ViewerFirstView, IsShownAtItsSizeAndHoldsThePicture) {
  const std::string folder = tm_test::fresh_dir("viewer-first-view");
  std::filesystem::copy_file(std::string(TM_SOURCE_DIR) + "/data/samples/relief.png", folder + "relief.png");
  const std::string home = folder + "home";
  std::filesystem::create_directories(home);
  manager_.pause();
  x11_test::RunningProgram run;
  ASSERT_TRUE(run.start(server_.display(), {program_, "relief.png"}, home, {}, folder));

  // The manager is held still: the window waits for it with the size it was made with
  // (the resizes the viewer asks go to the manager too, and wait with it).
  const std::string window = window_made(&run);
  ASSERT_FALSE(window.empty()) << "the viewer made no window";
  const x11_test::User::Size asked = window_size(window);
  // The picture (400 x 300) with the toolbar needs far less than half the screen (the
  // work area is the whole 1280 x 1024 screen less the manager's margins).
  EXPECT_GT(asked.width, 0);
  EXPECT_LT(asked.width, kScreenWidth / 2) << "the window waits for its map at the work area's size";
  EXPECT_LT(asked.height, kScreenHeight / 2) << "the window waits for its map at the work area's size";
  manager_.resume();
  x11_test::User user(server_.display(), &run, window);
  ASSERT_TRUE(user.title_shows("relief.png", kBoundMs)) << "the viewer never showed the picture: " << user.title();
  const auto loaded_until = Clock::now() + std::chrono::milliseconds(kBoundMs);
  while (run.running() && x11_test::ms_left(loaded_until) > 0 && user.title().find("Loading") != std::string::npos)
    x11_test::User::pause(50);
  const std::vector<uint32_t> area = settled_area(&run, window);
  ASSERT_FALSE(area.empty()) << "the viewer's window never settled";
  EXPECT_LT(flat_share(area), 0.9) << "the first view shows no picture (" << user.title() << ")";
  ASSERT_TRUE(run.running()) << "the viewer ended (status " << run.wait_exit(0) << ")";
  user.keys("Escape");
  EXPECT_EQ(run.wait_exit(kBoundMs), 0) << "the viewer did not end on Escape\n" << run.thread_stacks();
}

}  // namespace
