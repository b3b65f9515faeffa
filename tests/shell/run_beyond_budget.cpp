// The map program run as a user runs it (its own process, from the folder of the files,
// relative paths, the options the README gives) on pictures beyond its memory budget.
//
// A GeoTIFF in degrees written by GDAL (RGB, LZW, tiled: the reader decodes it on demand
// and drops its lines under the budget), loaded with a small raster in UTM 32N, is
// resampled into UTM. Under the smallest budget ("-maxmem 100") the program swaps its
// lines and decodes dropped ones again while it resamples; its picture must be the
// picture it draws with the default budget, pixel for pixel, and nowhere a black band.
// A huge picture read on demand through the outside ECW library, in another system than
// the map, is refused at once with its reason in the status line, and writes no swap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_env.h"

namespace {

const std::string kProgram = tm_test::program_folder() + "tarmelo";

bool have_gdal() {
  std::string out;
  return tm_test::run_tool({"/usr/bin/python3", "-c", "from osgeo import gdal"}, &out) == 0;
}

// Runs the program in `dir` on its arguments (relative paths), headless, with a home of
// its own, the picture of its frame written to `shot` there; its exit status.
int run_in(const std::string& dir, const std::string& arguments, const std::string& shot,
           const std::string& home, std::string* out) {
  return tm_test::run_program_headless(
      {"sh", "-c", "cd '" + dir + "' && exec '" + kProgram + "' " + arguments}, dir + shot, home,
      out, {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}, 600000);
}

// What two PNG pictures show, read by PIL: their sizes, the pixels that differ, and in
// each the longest run on one row of black pixels (each channel at most 2: a lost line
// resampled is written as 1).
struct two_pictures {
  int width_a = 0, height_a = 0, width_b = 0, height_b = 0;
  long differ = -1;
  int black_run_a = -1, black_run_b = -1;
};

two_pictures compare(const std::string& a, const std::string& b) {
  static const char* kScript = R"(
import sys
from PIL import Image, ImageChops
def black_run(im):
    w, h = im.size
    px = im.load()
    longest = 0
    for y in range(h):
        run = 0
        for x in range(w):
            r, g, b = px[x, y]
            run = run + 1 if r <= 2 and g <= 2 and b <= 2 else 0
            longest = max(longest, run)
    return longest
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
differ = -1
if a.size == b.size:
    d = ImageChops.difference(a, b).convert("L")
    differ = sum(1 for v in d.getdata() if v)
print(a.size[0], a.size[1], b.size[0], b.size[1], differ, black_run(a), black_run(b))
)";
  two_pictures t;
  std::string out;
  if (tm_test::run_tool({"/usr/bin/python3", "-c", kScript, a, b}, &out) != 0) return t;
  std::sscanf(out.c_str(), "%d %d %d %d %ld %d %d", &t.width_a, &t.height_a, &t.width_b,
              &t.height_b, &t.differ, &t.black_run_a, &t.black_run_b);
  return t;
}

// Bytes of the files under a folder (0 when it does not exist).
int64_t bytes_under(const std::string& dir) {
  std::error_code ec;
  int64_t n = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) n += int64_t(it->file_size(ec));
  return n;
}

TEST(RunBeyondBudget, APictureResampledUnderTheSmallestBudgetIsTheDefaultBudgetsPicture) {
  if (!have_gdal()) GTEST_SKIP() << "Debian's python3 with GDAL is not installed";
  ASSERT_EQ(access(kProgram.c_str(), X_OK), 0) << kProgram << " is built beside the tests";
  const std::string dir = tm_test::fresh_dir("beyond-budget");
  std::string out;
  ASSERT_EQ(tm_test::run_tool({"/usr/bin/python3", TM_SOURCE_DIR "/scripts/bench/outside_degrees.py",
                               dir + "pic.tif", dir + "utm.tif", "1600", "1200"},
                              &out),
            0)
      << out;
  EXPECT_EQ(run_in(dir, "pic.tif -load utm.tif -maxmem 100", "tight.png",
                   tm_test::fresh_dir("beyond-home"), &out),
            0)
      << out;
  EXPECT_EQ(run_in(dir, "pic.tif -load utm.tif", "ample.png", tm_test::fresh_dir("beyond-home"), &out),
            0)
      << out;
  const two_pictures t = compare(dir + "tight.png", dir + "ample.png");
  ASSERT_GT(t.width_b, 0) << dir;
  EXPECT_EQ(t.width_a, t.width_b);
  EXPECT_EQ(t.height_a, t.height_b);
  EXPECT_EQ(t.differ, 0) << "pixels that differ between " << dir << "tight.png and ample.png";
  // The picture's darkest channel is 40: a run of black is a lost line.
  EXPECT_LT(t.black_run_a, 32) << dir << "tight.png";
  EXPECT_LT(t.black_run_b, 32) << dir << "ample.png";
}

TEST(RunBeyondBudget, AHugePictureReadOnDemandInAnotherSystemIsRefusedAndWritesNoSwap) {
  if (!have_gdal()) GTEST_SKIP() << "Debian's python3 with GDAL is not installed";
  const std::string dir = tm_test::fresh_dir("beyond-ecw");
  std::filesystem::copy_file(TM_FIXTURE_DIR "/ecw/huge.ecw", dir + "huge.ecw");
  std::string out;
  ASSERT_EQ(tm_test::run_tool({"/usr/bin/python3", TM_SOURCE_DIR "/scripts/bench/outside_degrees.py",
                               dir + "unused.tif", dir + "utm.tif", "16", "16"},
                              &out),
            0)
      << out;
  tm_test::write_file(dir + "trace.cfg", "LOGERROR\n");
  const std::string home = tm_test::fresh_dir("beyond-ecw-home");
  ASSERT_EQ(run_in(dir, "huge.ecw -load utm.tif -config_file '" + dir + "trace.cfg'", "frame.png",
                   home, &out),
            0)
      << out;
  EXPECT_TRUE(std::filesystem::exists(dir + "frame.png"));
  // Nothing went to swap: the program's temporary folder holds (almost) nothing.
  EXPECT_LT(bytes_under(home + ".local/share/tarmelo"), 1 << 20);
  // The reason is in the trace log (the configuration asks for it).
  std::string log;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home + ".config"))
    if (e.path().filename() == "zz_TARM.log") {
      std::ifstream in(e.path(), std::ios::binary);
      log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  EXPECT_NE(log.find("Picture read on demand by its library: it cannot be resampled into another "
                     "system"),
            std::string::npos)
      << log;
}

}  // namespace
