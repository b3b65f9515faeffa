// A picture larger than the memory budget, in the image viewer, as a user met it: a
// 4000 x 3000 RGB uncompressed TIFF opened with `-maxmem 100`, the window enlarged to
// 1598 x 1175 and F5 pressed (the picture fitted to the window). The display reads up
// to ten image rows at once for each screen row while every row it brings in evicts
// others under the budget; a row freed under it crashed the viewer, and each row of a
// picture stored as one strip cost a decode of the whole strip, so the view stayed
// empty while a core spun and the window answered no key. The viewer must stay alive,
// show the picture (every pixel inside its blocks of colour is the block's colour), go
// idle and end on Escape. The picture is written by the test: one strip for the whole
// picture (as PIL writes it) and strips of 64 rows. Skipped when Xvfb, openbox or
// xdotool is missing; the viewer is built beside the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/test_env.h"
#include "tests/x11/large_inputs.h"
#include "tests/x11/x_program.h"

namespace {

using x11_test::Clock;

constexpr int kWidth = 4000, kHeight = 3000;
constexpr int kBlock = 250;  // the picture: 16 x 12 blocks, each of one colour
constexpr int kBlocksAcross = kWidth / kBlock, kBlocksDown = kHeight / kBlock;
constexpr int kWindowWidth = 1598, kWindowHeight = 1175;

// The colour of block (i, j): red and green name the block, none is black or grey.
uint32_t block_colour(int i, int j) {
  const uint32_t r = 30 + 13 * uint32_t(i), g = 40 + 17 * uint32_t(j), b = 90 + 7 * uint32_t((i + 2 * j) % 16);
  return r << 16 | g << 8 | b;
}
uint32_t picture(int x, int y) { return block_colour(x / kBlock, y / kBlock); }

// The block whose colour `c` is, or false.
bool block_of(uint32_t c, int* i, int* j) {
  const int r = int(c >> 16), g = int(c >> 8 & 255);
  if ((r - 30) % 13 != 0 || (g - 40) % 17 != 0 || r < 30 || g < 40) return false;
  *i = (r - 30) / 13;
  *j = (g - 40) / 17;
  return *i < kBlocksAcross && *j < kBlocksDown && block_colour(*i, *j) == c;
}

// The program counts its whole resident size against -maxmem. A sanitizer's shadow
// memory and quarantine make that size several times larger: in such a build the figure
// is raised step by step from 100 MiB until the viewer takes the picture, the tightest
// figure that does (the pressure a user meets with 100 in a plain build).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kLastBudgetMiB = 800;
#else
constexpr int kLastBudgetMiB = 100;
#endif
constexpr int kBudgetStepMiB = 50;

class ViewerPictureOverBudget : public x11_test::ProgramOnScreen {
 protected:
  const char* program_name() const override { return "sorbinel"; }
  const char* screen() const override { return "1920x1200x24"; }

  std::string title(const std::string& window) { return xdotool({"getwindowname", window}).out; }

  // Starts the viewer on the picture with the budget; its window once it has read the
  // picture, "" when it refused it for want of memory or never showed it (*refused says
  // which).
  std::string open(x11_test::RunningProgram* run, const std::string& folder, int budget, bool* refused) {
    *refused = false;
    if (!run->start(server_.display(), {program_, "big.tif", "-maxmem", std::to_string(budget)}, folder + "home",
                    {}, folder))
      return {};
    const std::string window = window_named("big\\.tif|memory", 120000);
    const auto until = Clock::now() + std::chrono::seconds(120);
    while (!window.empty() && x11_test::ms_left(until) > 0 && run->running()) {
      const std::string t = title(window);
      if (t.find("memory") != std::string::npos) {
        *refused = true;
        return {};
      }
      if (t.find("big.tif") != std::string::npos && t.find("Loading") == std::string::npos) return window;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }

  // Whether the picture (`turned`: turned counter-clockwise, as F7 turns it) fills a
  // rectangle of the window at its aspect, every pixel further than 4 screen pixels from
  // a block's edge of that block's colour; `why` says what is wrong otherwise.
  bool picture_shown(const std::string& window, std::string* why, bool turned = false) {
    const std::string g = xdotool({"getwindowgeometry", "--shell", window}).out;
    auto value = [&](const char* key) {
      const size_t at = g.find(std::string(key) + "=");
      return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + std::strlen(key) + 1);
    };
    const int wx = value("X"), wy = value("Y"), ww = value("WIDTH"), wh = value("HEIGHT");
    x11_test::Capture cap;
    if (ww <= 0 || !x11_test::capture_screen(server_.display(), &cap)) return *why = "no capture", false;
    // The rectangle: from the first block's first pixels to the last block's last ones.
    // Turned counter-clockwise, the picture's top is on the left and its right edge on top.
    const int shown_width = turned ? kHeight : kWidth, shown_height = turned ? kWidth : kHeight;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    for (int y = wy; y < wy + wh; ++y)
      for (int x = wx; x < wx + ww; ++x) {
        int i = 0, j = 0;
        if (!block_of(cap.at(x, y), &i, &j)) continue;
        const int across = turned ? j : i, down = turned ? kBlocksAcross - 1 - i : j;
        const int last_across = turned ? kBlocksDown - 1 : kBlocksAcross - 1;
        const int last_down = turned ? kBlocksAcross - 1 : kBlocksDown - 1;
        if (across == 0) left = std::min(left, x);
        if (down == 0) top = std::min(top, y);
        if (across == last_across) right = std::max(right, x + 1);
        if (down == last_down) bottom = std::max(bottom, y + 1);
      }
    const int w = right - left, h = bottom - top;
    if (w < (turned ? 700 : 1000) || h < 700 || std::abs(w * shown_height - h * shown_width) > 4 * shown_width)
      return *why = "no picture fitted to the window: " + std::to_string(w) + " x " + std::to_string(h), false;
    const double scale = double(shown_width) / w;  // picture pixels a screen pixel
    const double margin = 4 * scale;
    auto off_edge = [&](double v) {
      const double in = v - kBlock * std::floor(v / kBlock);
      return in > margin && in < kBlock - margin;
    };
    int checked = 0, wrong = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const double sx = (x - left + 0.5) * scale, sy = (y - top + 0.5) * scale;
        // The picture's pixel shown there: turned, column kWidth - sy of row sx.
        const double px = turned ? kWidth - sy : sx, py = turned ? sx : sy;
        if (!off_edge(px) || !off_edge(py)) continue;
        ++checked;
        wrong += cap.at(x, y) != picture(int(px), int(py));
      }
    if (wrong == 0 && checked > 0) return true;
    *why = std::to_string(wrong) + " of " + std::to_string(checked) + " pixels inside the blocks are wrong";
    return false;
  }

  // The viewer started on big.tif of `folder` with the tightest budget that takes it (see
  // above), in *viewer; its window ("" when it never showed the picture), the budget in
  // *budget.
  std::string open_tightest(const std::string& folder, std::unique_ptr<x11_test::RunningProgram>* viewer,
                            int* budget) {
    std::string window;
    int tried = 100;
    for (bool refused = true; refused && tried <= kLastBudgetMiB; tried += kBudgetStepMiB) {
      viewer->reset();  // one that refused the picture is ended, its window gone, first
      gone("big\\.tif|memory");
      *viewer = std::make_unique<x11_test::RunningProgram>();
      *budget = tried;
      window = open(viewer->get(), folder, tried, &refused);
    }
    return window;
  }

  // The window enlarged and the picture fitted to it (F5), then shown (`turned` or not)
  // within the bound; false, with `why`, when it never is.
  bool shown_within(x11_test::RunningProgram& run, const std::string& window, bool turned, int seconds,
                    std::string* why) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (run.running() && x11_test::ms_left(until) > 0 && !picture_shown(window, why, turned))
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return run.running() && picture_shown(window, why, turned);
  }

  // Whether the program goes idle (under 100 ms of processor time in a second) within the
  // bound.
  static bool goes_idle(x11_test::RunningProgram& run, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (x11_test::ms_left(until) > 0) {
      const long before = run.cpu_ms();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      if (run.cpu_ms() - before < 100) return true;
    }
    return false;
  }
};

TEST_F(ViewerPictureOverBudget, StaysAliveShowsThePictureAndEndsOnEscape) {
  const int layouts[] = {0, 64};  // rows per strip (0: one strip for the whole picture)
  for (const int rows_per_strip : layouts) {
    SCOPED_TRACE("rows per strip " + std::to_string(rows_per_strip));
    const std::string folder = tm_test::fresh_dir("viewer-over-budget");
    std::filesystem::create_directories(folder + "home");
    ASSERT_FALSE(x11_test::write_tiff(folder + "big.tif", kWidth, kHeight, rows_per_strip, picture).empty());
    std::unique_ptr<x11_test::RunningProgram> viewer;
    int budget = 0;
    const std::string window = open_tightest(folder, &viewer, &budget);
    x11_test::RunningProgram& run = *viewer;
    SCOPED_TRACE("-maxmem " + std::to_string(budget));
    ASSERT_FALSE(window.empty()) << "the viewer did not show the picture's window";
    xdotool({"windowsize", "--sync", window, std::to_string(kWindowWidth), std::to_string(kWindowHeight)});
    type_in(window, "F5");
    std::string why = "not looked at";
    const bool shown = shown_within(run, window, false, 120, &why);
    ASSERT_TRUE(run.running()) << "the viewer ended (status " << run.wait_exit(0) << ") while drawing";
    ASSERT_TRUE(shown) << why << "\n" << run.thread_stacks();
    // Drawn, the viewer goes idle and waits for the user (a loaded machine may let the
    // picture show before the pass has ended: the bound, not one sample, tells a spin).
    EXPECT_TRUE(goes_idle(run, 60)) << "the viewer keeps working after the picture is drawn";
    type_in(window, "Escape");
    EXPECT_EQ(run.wait_exit(30000), 0) << "the viewer did not end on Escape\n" << run.thread_stacks();
  }
}

// F7 on that picture (strips of 64 rows) under the same tight budget, then F5: the viewer
// shows the picture turned counter-clockwise and goes idle, having read at most eight
// times the picture's bytes meanwhile (its swap files read back by the turn, the turned
// rows read to show them). A turn that read the whole picture back from swap for each block of turned
// lines read it well over a hundred times (82 GB and 25 s of processor time for an 8000 x
// 6000 picture at -maxmem 100).
TEST_F(ViewerPictureOverBudget, F7TurnsThePictureReadingItsSwapAFewTimes) {
  const std::string folder = tm_test::fresh_dir("viewer-turn-over-budget");
  std::filesystem::create_directories(folder + "home");
  ASSERT_FALSE(x11_test::write_tiff(folder + "big.tif", kWidth, kHeight, 64, picture).empty());
  std::unique_ptr<x11_test::RunningProgram> viewer;
  int budget = 0;
  const std::string window = open_tightest(folder, &viewer, &budget);
  x11_test::RunningProgram& run = *viewer;
  SCOPED_TRACE("-maxmem " + std::to_string(budget));
  ASSERT_FALSE(window.empty()) << "the viewer did not show the picture's window";
  xdotool({"windowsize", "--sync", window, std::to_string(kWindowWidth), std::to_string(kWindowHeight)});
  type_in(window, "F5");
  std::string why = "not looked at";
  ASSERT_TRUE(shown_within(run, window, false, 120, &why)) << why;
  ASSERT_TRUE(goes_idle(run, 60)) << "the viewer keeps working after the picture is drawn";
  const long long before = run.read_bytes();
  ASSERT_GE(before, 0) << "the viewer's reads cannot be known";
  type_in(window, "F7");
  type_in(window, "F5");  // the turned picture keeps the zoom, not the fitting
  const bool turned = shown_within(run, window, true, 180, &why);
  ASSERT_TRUE(run.running()) << "the viewer ended (status " << run.wait_exit(0) << ") while turning";
  ASSERT_TRUE(turned) << why << "\n" << run.thread_stacks();
  ASSERT_TRUE(goes_idle(run, 60)) << "the viewer keeps working after the turned picture is drawn";
  const double picture_bytes = double(kWidth) * kHeight * 3;
  const double read = double(run.read_bytes() - before);
  EXPECT_LE(read, 8 * picture_bytes) << read / picture_bytes << " times the picture read for one turn";
  type_in(window, "Escape");
  EXPECT_EQ(run.wait_exit(30000), 0) << "the viewer did not end on Escape\n" << run.thread_stacks();
}

}  // namespace
