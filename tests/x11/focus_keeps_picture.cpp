// A map or picture window keeps what it shows when the focus moves while a task holds
// back the pass that draws it, as users met it:
// - the image viewer, Ctrl+P on a shown picture: the whole document area went grey as
//   the Print dialog came up, and stayed grey for as long as the dialog was open;
// - the map program loading a large picture: a click on the map emptied it until the
//   load was over.
// The window belongs to the edit class, which painted the whole window again when the
// focus came or went; the print and the load are worker tasks, and the redraw pass waits
// for their end. What the window showed must stay on the screen around the windows over
// it, and be there once they have gone.
//
// Skipped when Xvfb, openbox or xdotool is missing; the programs are built beside the tests.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/x11/large_inputs.h"
#include "tests/x11/x_program.h"
#include "tests/x11/x_user.h"

namespace {

using x11_test::Clock;

constexpr int kBoundMs = 60000;
constexpr int kLoadBoundMs = 240000;
constexpr int kScrollBar = 20;
// Room kept around the windows over the picture for the manager's frame and shadow.
constexpr int kFrameMargin = 40;
// A picture far larger than the memory ceiling: its load goes through swap files.
constexpr int kLargeSide = 7000;
constexpr char kMaxmem[] = "200";
// While the map program loads, it runs a fifth of the time, so that the load is still
// under way when the screen is looked at.
constexpr int kHeldMs = 80, kRunMs = 20;

struct Box {
  int x = -1, y = -1, width = 0, height = 0;
  bool holds(int col, int row) const {
    return col >= x - kFrameMargin && col < x + width + kFrameMargin && row >= y - kFrameMargin &&
           row < y + height + kFrameMargin;
  }
};

class FocusKeepsPicture : public x11_test::ProgramOnScreen {
 protected:
  // The first visible window whose name matches; "" when none.
  std::string visible(const std::string& pattern) {
    const x11_test::ToolResult r = xdotool({"search", "--onlyvisible", "--name", pattern}, 5000);
    return r.ran && !r.out.empty() ? r.out.substr(0, r.out.find('\n')) : std::string();
  }
  // The same, waited for within the bound while the program runs.
  std::string shown(const std::string& pattern, x11_test::RunningProgram* run) {
    const auto until = Clock::now() + std::chrono::milliseconds(kBoundMs);
    for (std::string w; run->running() && x11_test::ms_left(until) > 0; x11_test::User::pause(100))
      if (!(w = visible(pattern)).empty()) return w;
    return {};
  }

  Box box_of(const std::string& window) {
    const std::string info = x11_test::run_tool(server_.display(), {"xwininfo", "-id", window}, 5000).out;
    auto number_after = [&info](const std::string& label) {
      const size_t p = info.find(label);
      return p == std::string::npos ? -1 : std::atoi(info.c_str() + p + label.size());
    };
    return Box{number_after("Absolute upper-left X:"), number_after("Absolute upper-left Y:"), number_after("Width:"),
               number_after("Height:")};
  }

  // The program's visible windows other than `main`.
  std::vector<Box> others(const std::string& main) {
    std::vector<Box> out;
    const std::string list =
        xdotool({"search", "--onlyvisible", "--classname", std::string("^") + program_name() + "$"}, 5000).out;
    std::istringstream in(list);
    for (std::string w; std::getline(in, w);)
      if (!w.empty() && w != main) out.push_back(box_of(w));
    return out;
  }

  // The picture area of the main window as the screen shows it now (rows of 0xRRGGBB,
  // `inset` from the client's left and top edges, short of the scroll bars), with the
  // pixels under `hidden` left out; empty when it could not be taken.
  std::vector<uint32_t> area(const Box& main, const Box& inset, const std::vector<Box>& hidden) {
    x11_test::Capture c;
    if (main.x < 0 || main.width <= inset.x + kScrollBar || main.height <= inset.y + kScrollBar) return {};
    if (!x11_test::capture_screen(server_.display(), &c)) return {};
    return area_of(c, main, inset, hidden);
  }
  static std::vector<uint32_t> area_of(const x11_test::Capture& c, const Box& main, const Box& inset,
                                       const std::vector<Box>& hidden) {
    std::vector<uint32_t> out;
    for (int row = main.y + inset.y; row < main.y + main.height - kScrollBar; ++row)
      for (int col = main.x + inset.x; col < main.x + main.width - kScrollBar; ++col) {
        bool under = false;
        for (const Box& b : hidden) under = under || b.holds(col, row);
        if (!under) out.push_back(c.at(col, row));
      }
    return out;
  }

  // The area once two looks a second apart agree, within the bound; empty otherwise.
  std::vector<uint32_t> settled(x11_test::RunningProgram* run, const Box& main, const Box& inset,
                                const std::vector<Box>& hidden) {
    const auto until = Clock::now() + std::chrono::milliseconds(kBoundMs);
    std::vector<uint32_t> last = area(main, inset, hidden);
    while (run->running() && x11_test::ms_left(until) > 0) {
      x11_test::User::pause(1000);
      std::vector<uint32_t> now = area(main, inset, hidden);
      if (!now.empty() && now == last) return now;
      last.swap(now);
    }
    return {};
  }

  // The area with nothing hidden, as first taken, without the pixels under `hidden`.
  static std::vector<uint32_t> without(const std::vector<uint32_t>& whole, const Box& main, const Box& inset,
                                       const std::vector<Box>& hidden) {
    std::vector<uint32_t> out;
    size_t i = 0;
    for (int row = main.y + inset.y; row < main.y + main.height - kScrollBar; ++row)
      for (int col = main.x + inset.x; col < main.x + main.width - kScrollBar; ++col, ++i) {
        bool under = false;
        for (const Box& b : hidden) under = under || b.holds(col, row);
        if (!under && i < whole.size()) out.push_back(whole[i]);
      }
    return out;
  }
};

class ViewerPrintDialog : public FocusKeepsPicture {
 protected:
  const char* program_name() const override { return "sorbinel"; }
};

// Below the toolbar and its path field.
constexpr Box kViewerInset{0, 48, 0, 0};

TEST_F(ViewerPrintDialog, ThePictureStaysAroundTheDialogAndAfterIt) {
  const std::string folder = tm_test::fresh_dir("viewer-print-dialog");
  ASSERT_FALSE(x11_test::write_png(folder + "picture.png", 1100, 800).empty());
  const std::string home = folder + "home";
  std::filesystem::create_directories(home);
  x11_test::RunningProgram run;
  ASSERT_TRUE(run.start(server_.display(), {program_, "picture.png"}, home, {}, folder));
  const std::string window = shown("picture\\.png", &run);
  ASSERT_FALSE(window.empty()) << "the viewer showed no window";
  x11_test::User user(server_.display(), &run, window);
  const Box main = box_of(window);
  const std::vector<uint32_t> before = settled(&run, main, kViewerInset, {});
  ASSERT_FALSE(before.empty()) << "the viewer's picture never settled";

  user.keys("ctrl+p");
  const std::string dialog = shown("^Print$", &run);
  ASSERT_FALSE(dialog.empty()) << "Ctrl+P opened no Print dialog";
  const std::vector<Box> covered{box_of(dialog)};
  const std::vector<uint32_t> under_dialog = settled(&run, main, kViewerInset, covered);
  ASSERT_FALSE(under_dialog.empty()) << "the viewer's window never settled under the dialog";
  EXPECT_TRUE(under_dialog == without(before, main, kViewerInset, covered))
      << "the picture left the window under the Print dialog";

  user.answer(dialog, "Escape");
  const auto gone_until = Clock::now() + std::chrono::milliseconds(kBoundMs);
  while (run.running() && x11_test::ms_left(gone_until) > 0 && !visible("^Print$").empty())
    x11_test::User::pause(100);
  const std::vector<uint32_t> after = settled(&run, main, kViewerInset, {});
  EXPECT_TRUE(after == before) << "the picture did not come back whole once the dialog closed";

  ASSERT_TRUE(run.running()) << "the viewer ended (status " << run.wait_exit(0) << ")";
  user.keys("Escape");
  EXPECT_EQ(run.wait_exit(kBoundMs), 0) << "the viewer did not end on Escape\n" << run.thread_stacks();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

class MapClickDuringALoad : public FocusKeepsPicture {
 protected:
  const char* program_name() const override { return "tarmelo"; }
};

// Right of the tool bar, below the menu bar.
constexpr Box kMapInset{40, 50, 0, 0};

TEST_F(MapClickDuringALoad, ThePictureShownStaysOnTheMap) {
  const std::string folder = tm_test::fresh_dir("map-click-during-load");
  ASSERT_FALSE(x11_test::write_png(folder + "picture.png", 1100, 800).empty());
  ASSERT_FALSE(x11_test::write_ppm(folder + "large.ppm", kLargeSide, kLargeSide).empty());
  const std::string home = folder + "home";
  const std::string temp = folder + "tmp";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(temp);
  x11_test::RunningProgram run;
  ASSERT_TRUE(run.start(server_.display(), {program_, "picture.png", "-maxmem", kMaxmem}, home, {"TMPDIR=" + temp},
                        folder));
  const std::string window = shown("^Tarmelo", &run);
  ASSERT_FALSE(window.empty()) << "the map program showed no window";
  x11_test::User user(server_.display(), &run, window);
  const Box main = box_of(window);
  const std::vector<uint32_t> before = settled(&run, main, kMapInset, {});
  ASSERT_FALSE(before.empty()) << "the map never settled";

  user.keys("ctrl+o");
  const std::string open = shown("^Loading file", &run);
  ASSERT_FALSE(open.empty()) << "Ctrl+O opened no file window";
  xdotool({"type", "--delay", "10", folder + "large.ppm"});
  user.type("Return");
  ASSERT_TRUE(user.title_shows("Loading", kBoundMs)) << "the load did not start: " << user.title();

  // The program slowed down, the click on the map, and a look at the screen a moment
  // later with the program held still, the load still under way.
  const auto until = Clock::now() + std::chrono::milliseconds(kLoadBoundMs);
  auto slow_for = [&](int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (run.running() && Clock::now() < end && x11_test::ms_left(until) > 0) {
      run.pause();
      x11_test::User::pause(kHeldMs);
      run.resume();
      x11_test::User::pause(kRunMs);
    }
  };
  slow_for(500);
  user.click(main.width / 2, main.height / 2);
  slow_for(3000);
  run.pause();
  x11_test::Capture c;
  const bool taken = x11_test::capture_screen(server_.display(), &c);
  const std::vector<Box> covered = others(window);
  const bool loading = user.title().find("Loading") != std::string::npos;
  run.resume();
  ASSERT_TRUE(taken) << "the screen could not be taken";
  ASSERT_TRUE(loading) << "the load ended before the look: the picture is too small for this machine";
  EXPECT_TRUE(area_of(c, main, kMapInset, covered) == without(before, main, kMapInset, covered))
      << "the picture left the map when it was clicked during the load";

  ASSERT_TRUE(run.running()) << "the map program ended (status " << run.wait_exit(0) << ")";
  ASSERT_TRUE(run.signal(SIGTERM));
  EXPECT_EQ(run.wait_exit(kBoundMs), 0) << "the map program did not end on SIGTERM\n" << run.thread_stacks();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
