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

  // Whether the picture fills a rectangle of the window at its aspect, every pixel
  // further than 4 screen pixels from a block's edge of that block's colour; `why`
  // says what is wrong otherwise.
  bool picture_shown(const std::string& window, std::string* why) {
    const std::string g = xdotool({"getwindowgeometry", "--shell", window}).out;
    auto value = [&](const char* key) {
      const size_t at = g.find(std::string(key) + "=");
      return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + std::strlen(key) + 1);
    };
    const int wx = value("X"), wy = value("Y"), ww = value("WIDTH"), wh = value("HEIGHT");
    x11_test::Capture cap;
    if (ww <= 0 || !x11_test::capture_screen(server_.display(), &cap)) return *why = "no capture", false;
    // The rectangle: from the first block's first pixels to the last block's last ones.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    for (int y = wy; y < wy + wh; ++y)
      for (int x = wx; x < wx + ww; ++x) {
        int i = 0, j = 0;
        if (!block_of(cap.at(x, y), &i, &j)) continue;
        if (i == 0) left = std::min(left, x);
        if (j == 0) top = std::min(top, y);
        if (i == kBlocksAcross - 1) right = std::max(right, x + 1);
        if (j == kBlocksDown - 1) bottom = std::max(bottom, y + 1);
      }
    const int w = right - left, h = bottom - top;
    if (w < 1000 || h < 700 || std::abs(w * kHeight - h * kWidth) > 4 * kWidth)
      return *why = "no picture fitted to the window: " + std::to_string(w) + " x " + std::to_string(h), false;
    const double scale = double(kWidth) / w;  // picture pixels a screen pixel
    const double margin = 4 * scale;
    auto off_edge = [&](double v) {
      const double in = v - kBlock * std::floor(v / kBlock);
      return in > margin && in < kBlock - margin;
    };
    int checked = 0, wrong = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const double px = (x - left + 0.5) * scale, py = (y - top + 0.5) * scale;
        if (!off_edge(px) || !off_edge(py)) continue;
        ++checked;
        wrong += cap.at(x, y) != picture(int(px), int(py));
      }
    if (wrong == 0 && checked > 0) return true;
    *why = std::to_string(wrong) + " of " + std::to_string(checked) + " pixels inside the blocks are wrong";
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
    std::string window;
    int budget = 100;
    for (bool refused = true; refused && budget <= kLastBudgetMiB; budget += kBudgetStepMiB) {
      viewer.reset();  // one that refused the picture is ended, its window gone, first
      gone("big\\.tif|memory");
      viewer = std::make_unique<x11_test::RunningProgram>();
      window = open(viewer.get(), folder, budget, &refused);
    }
    x11_test::RunningProgram& run = *viewer;
    SCOPED_TRACE("-maxmem " + std::to_string(budget - kBudgetStepMiB));
    ASSERT_FALSE(window.empty()) << "the viewer did not show the picture's window";
    xdotool({"windowsize", "--sync", window, std::to_string(kWindowWidth), std::to_string(kWindowHeight)});
    type_in(window, "F5");
    std::string why = "not looked at";
    const auto until = Clock::now() + std::chrono::seconds(120);
    while (run.running() && x11_test::ms_left(until) > 0 && !picture_shown(window, &why))
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(run.running()) << "the viewer ended (status " << run.wait_exit(0) << ") while drawing";
    ASSERT_TRUE(picture_shown(window, &why)) << why << "\n" << run.thread_stacks();
    // Drawn, the viewer waits for the user: it uses hardly any processor time.
    const long before = run.cpu_ms();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(run.cpu_ms() - before, 1000) << "the viewer keeps working after the picture is drawn";
    type_in(window, "Escape");
    EXPECT_EQ(run.wait_exit(30000), 0) << "the viewer did not end on Escape\n" << run.thread_stacks();
  }
}

}  // namespace
