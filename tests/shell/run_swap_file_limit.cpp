// The map program run as a user runs it (its own process, from the folder of the files,
// relative paths, "-maxmem 100") where no file may grow past 70 MB, as on a file system
// with a file size limit: the limit is the process's own (RLIMIT_FSIZE set by prlimit,
// with SIGXFSZ ignored, so that a write past it fails with "file too large" instead of
// killing the program).
//
// A UTM raster of 5000 x 4000 RGB in one LZW strip, whose lines go to swap past the budget
// (a swap file of 60 MB), is loaded first; a picture in degrees, whose lines would need a
// swap file larger than the limit, is loaded beside it and refused with the reason. The
// raster is still drawn whole: the failed write stops writes for its own picture only
// until that picture is freed. Before, writes stayed stopped until the next load, and the
// raster already loaded was not drawn at all ("Can't display  wide.tif (Swap files cannot
// be written ...)").
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_process.h"
#include "tests/support/program_run.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgram = tm_test::program_folder() + "tarmelo";
constexpr int kRunBoundMs = 300000;            // a sanitized program, real time
constexpr long long kFileLimit = 70ll << 20;   // bytes
const tm_test::rgb kWideColour{200, 120, 40};

bool have_gdal_and_pil() {
  std::string out;
  return tm_test::run_tool({"/usr/bin/python3", "-c", "from osgeo import gdal\nimport PIL"}, &out) == 0;
}

// 5000 x 4000 pixels of 50 m in UTM 32N, one colour, in one LZW strip: 250 x 200 km
// around the picture of outside_degrees.py.
bool write_wide_raster(const std::string& path) {
  static const char* kScript = R"(
import sys
from osgeo import gdal, osr
gdal.UseExceptions()
s = osr.SpatialReference()
s.ImportFromEPSG(32632)
ds = gdal.GetDriverByName("GTiff").Create(sys.argv[1], 5000, 4000, 3, gdal.GDT_Byte,
                                          ["COMPRESS=LZW", "BLOCKYSIZE=4000"])
ds.SetProjection(s.ExportToWkt())
ds.SetGeoTransform((380000.0, 50.0, 0.0, 5200000.0, 0.0, -50.0))
for band, value in enumerate(sys.argv[2:5]):
    ds.GetRasterBand(band + 1).Fill(int(value))
ds = None
)";
  std::string out;
  return tm_test::run_tool({"/usr/bin/python3", "-c", kScript, path, std::to_string(kWideColour.r),
                            std::to_string(kWideColour.g), std::to_string(kWideColour.b)},
                           &out) == 0;
}

// Pixels of a PNG within a small distance of a colour, counted by PIL (-1: unreadable).
long pixels_of(const std::string& png, const tm_test::rgb& colour) {
  static const char* kScript = R"(
import sys
from PIL import Image
r, g, b = (int(v) for v in sys.argv[2:5])
im = Image.open(sys.argv[1]).convert("RGB")
print(sum(1 for p in im.getdata() if abs(p[0] - r) + abs(p[1] - g) + abs(p[2] - b) <= 6))
)";
  std::string out;
  if (tm_test::run_tool({"/usr/bin/python3", "-c", kScript, png, std::to_string(colour.r),
                         std::to_string(colour.g), std::to_string(colour.b)},
                        &out) != 0)
    return -1;
  return std::atol(out.c_str());
}

// One run of the program in `dir` on `files`, with a home of its own, its trace log on,
// its swap files in dir/swap-<name>/ and no file larger than kFileLimit.
struct limited_run {
  std::string home, log;
  tm_test::process_end end;
};

limited_run run_limited(const std::string& dir, const std::string& name, const std::vector<std::string>& files) {
  limited_run r;
  r.home = tm_test::fresh_dir((name + "-home").c_str());
  const std::string config = dir + name + ".cfg";
  tm_test::write_file(config, "LOGERROR\nTEMP_DIR " + dir + "swap-" + name + "/\n");
  // SIGXFSZ ignored by the shell stays ignored through prlimit's exec and the program's.
  std::vector<std::string> argv = {"/bin/sh", "-c", "trap '' XFSZ; exec \"$@\"", "sh", tm_test::on_path("prlimit"),
                                   "--fsize=" + std::to_string(kFileLimit), "--", kProgram};
  argv.insert(argv.end(), files.begin(), files.end());
  argv.insert(argv.end(), {"-maxmem", "100", "-config_file", config});
  tm_test::program_process p;
  if (!p.start(argv, dir,
               {"HOME=" + r.home, "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY",
                "TARMELO_PICTURE=" + dir + name + ".png", "LANG=C"}))
    return r;
  r.end = p.wait_end(kRunBoundMs);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(r.home + ".config", ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == "zz_TARM.log") r.log = tm_test::file_text(it->path());
  return r;
}

TEST(RunSwapFileLimit, APictureInSwapIsDrawnWholeAfterAnotherFailsBesideIt) {
  if (!have_gdal_and_pil()) GTEST_SKIP() << "Debian's python3 with GDAL and PIL is not installed";
  if (!tm_test::tool_present("prlimit")) GTEST_SKIP() << "prlimit (util-linux) is not installed";
  const std::string dir = tm_test::fresh_dir("swap-file-limit");
  ASSERT_TRUE(write_wide_raster(dir + "wide.tif"));
  // 6000 x 4500 RGB in degrees, tiled LZW: 81 MB of lines, resampled into UTM.
  std::string out;
  ASSERT_EQ(tm_test::run_tool({"/usr/bin/python3", TM_SOURCE_DIR "/scripts/bench/outside_degrees.py",
                               dir + "pic.tif", dir + "small-utm.tif", "6000", "4500"},
                              &out, 120000),
            0)
      << out;

  // The raster alone: drawn, its swap file within the limit.
  const limited_run alone = run_limited(dir, "alone", {"wide.tif"});
  ASSERT_TRUE(alone.end.ended) << "the program did not end";
  ASSERT_TRUE(alone.end.exited && alone.end.code == 0) << "code " << alone.end.code << ", signal " << alone.end.signal;
  ASSERT_EQ(alone.log.find("isplay"), std::string::npos) << alone.log;
  const long whole = pixels_of(dir + "alone.png", kWideColour);
  ASSERT_GT(whole, 100000) << "the raster is not drawn in " << dir << "alone.png";

  // The raster first, then the picture: "-load" files come first, the first file last.
  const limited_run beside = run_limited(dir, "beside", {"pic.tif", "-load", "wide.tif"});
  ASSERT_TRUE(beside.end.ended) << "the program did not end";
  EXPECT_TRUE(beside.end.exited && beside.end.code == 0) << "code " << beside.end.code << ", signal "
                                                         << beside.end.signal;
  const std::string why = "Swap files cannot be written in " + dir + "swap-beside/: file too large";
  ASSERT_NE(beside.log.find("Can't display  " + dir + "pic.tif (" + why + ")"), std::string::npos)
      << "the picture was not refused as the test needs:\n"
      << beside.log;
  EXPECT_EQ(beside.log.find("Can't display  " + dir + "wide.tif"), std::string::npos) << beside.log;
  EXPECT_EQ(pixels_of(dir + "beside.png", kWideColour), whole)
      << "the raster is not drawn whole in " << dir << "beside.png";
}

}  // namespace
