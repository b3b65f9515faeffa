// The map program run as a user runs it (its own process, from the folder of the files,
// relative paths, "-maxmem 100") with its temporary folder ("TEMP_DIR") on a small disk
// of its own (tests/support/small_disk.h), on pictures whose readers keep more than the
// budget:
//
// - A 9000 x 7000 RGB TIFF stored as one LZW strip (written by PIL), on a disk of
//   150 MB: refused before anything is decoded, the space needed and free in the words
//   the status line shows, and no swap file ever written.
// - A 5000 x 3500 progressive JPEG (written by PIL) on a roomy disk: drawn, its
//   coefficients kept in swap, the very picture the default budget draws. The program
//   counts its whole resident size against "-maxmem", and a sanitizer makes that size
//   several times larger: the figure is the program's own size at rest, measured on a
//   tiny picture, plus 70 MiB, and 100 at least (the pressure "-maxmem 100" puts on a
//   plain build).
// - A TIFF of two pages, the second 9000 x 7000 in one LZW strip, on a disk of 150 MB:
//   the first page is drawn, the second named in the status line with the space it
//   needs, and nothing of it decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_process.h"
#include "tests/support/program_run.h"
#include "tests/support/run_tool.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgram = tm_test::program_folder() + "tarmelo";
constexpr int kRunBoundMs = 600000;  // a sanitized program, real time
constexpr const char* kPython = tm_test::kSystemPython;

bool write_with_pil(const std::string& body, const std::string& path) {
  std::string out;
  return tm_test::run_tool({kPython, "-c", "from PIL import Image, ImageDraw\npath = '" + path + "'\n" + body},
                           &out, 120000) == 0;
}

// One run of the program in `dir` on its arguments, with a home of its own, its trace
// log on, the picture of its frame written to `shot`, and its temporary folder on a
// small disk of `disk_size` mounted on dir/swap.
class SmallTempRun {
 public:
  SmallTempRun(const std::string& dir, const std::string& name) : dir_(dir) {
    home_ = tm_test::fresh_dir(name.c_str());
    temp_ = dir_ + name + "-swap/";
    fs::create_directories(temp_);
  }

  // `maxmem`: the figure given with "-maxmem" (0: none, the default budget).
  bool start(const std::string& disk_size, std::vector<std::string> args, const std::string& shot,
             int maxmem = 100) {
    tm_test::write_file(dir_ + "run.cfg", "LOGERROR\nTEMP_DIR " + temp_ + "\n");
    args.insert(args.begin(), kProgram);
    if (maxmem > 0) args.insert(args.end(), {"-maxmem", std::to_string(maxmem)});
    args.insert(args.end(), {"-config_file", dir_ + "run.cfg"});
    return p_.start(tm_test::on_small_disk(temp_, disk_size, dir_, args), dir_,
                    {"HOME=" + home_, "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY",
                     "TARMELO_PICTURE=" + dir_ + shot, "LANG=C"});
  }

  // Waits for the end, noting meanwhile whether a file ever showed in the temporary
  // folder (as the program sees it).
  tm_test::process_end end_watching_swap() {
    const std::string temp = tm_test::seen_in(p_.pid(), temp_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunBoundMs);
    while (std::chrono::steady_clock::now() < until) {
      std::error_code ec;
      if (!swap_seen_ && fs::directory_iterator(temp, ec) != fs::directory_iterator()) swap_seen_ = true;
      const tm_test::process_end end = p_.wait_end(0);
      if (end.ended) return end;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return p_.wait_end(0);
  }

  tm_test::process_end end() { return p_.wait_end(kRunBoundMs); }
  bool swap_seen() const { return swap_seen_; }

  // The trace log the configuration asks for.
  std::string trace_log() const {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(home_ + ".config", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->path().filename() == "zz_TARM.log") return tm_test::file_text(it->path());
    return "";
  }

 private:
  std::string dir_, home_, temp_;
  bool swap_seen_ = false;
  tm_test::program_process p_;
};

TEST(RunSmallDiskReaders, ATiffOfOneStripLargerThanMemoryAndTheDiskIsRefusedInWords) {
  if (!tm_test::small_disk_possible()) GTEST_SKIP() << tm_test::small_disk_refusal();
  if (!tm_test::python_has("PIL")) GTEST_SKIP() << "Debian's python3 with PIL is not installed";
  const std::string dir = tm_test::fresh_dir("small-disk-tiff");
  // 9000 x 7000 RGB: 189 MB decoded, one LZW strip of a few megabytes.
  ASSERT_TRUE(write_with_pil("im = Image.new('RGB', (9000, 7000), (20, 90, 200))\n"
                             "ImageDraw.Draw(im).rectangle((1000, 1000, 8000, 6000), fill=(230, 40, 30))\n"
                             "im.save(path, compression='tiff_lzw', strip_size=1 << 30)\n",
                             dir + "pic.tif"));
  SmallTempRun run(dir, "tiff-home");
  ASSERT_TRUE(run.start("150m", {"pic.tif"}, "frame.png"));
  const tm_test::process_end end = run.end_watching_swap();
  ASSERT_TRUE(end.ended) << "the program did not end";
  EXPECT_TRUE(end.exited && end.code == 0) << "code " << end.code << ", signal " << end.signal;
  const std::string log = run.trace_log();
  // 189 MB and the margin of 256 MiB: 436 MB.
  EXPECT_NE(log.find("Cannot display file in graph space: " + dir +
                     "pic.tif (Picture too large: 436 MB needed on disk, "),
            std::string::npos)
      << log;
  EXPECT_FALSE(run.swap_seen()) << "the picture was decoded into swap";
  EXPECT_TRUE(fs::exists(dir + "frame.png"));
}

// What two PNG pictures show, read by PIL: the pixels that differ (-1 when their sizes
// differ or one cannot be read), and the pixels of the first near a colour.
struct comparison {
  long differ = -1;
  long of_colour = -1;
};

comparison compare(const std::string& a, const std::string& b, int r, int g, int bl) {
  static const char* kScript = R"(
import sys
from PIL import Image, ImageChops
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
differ = -1
if a.size == b.size:
    differ = sum(1 for v in ImageChops.difference(a, b).convert("L").getdata() if v)
r, g, bl = (int(v) for v in sys.argv[3:6])
print(differ, sum(1 for p in a.getdata() if abs(p[0] - r) + abs(p[1] - g) + abs(p[2] - bl) <= 12))
)";
  comparison c;
  std::string out;
  if (tm_test::run_tool({kPython, "-c", kScript, a, b, std::to_string(r), std::to_string(g), std::to_string(bl)},
                        &out) != 0)
    return c;
  std::sscanf(out.c_str(), "%ld %ld", &c.differ, &c.of_colour);
  return c;
}

TEST(RunSmallDiskReaders, AProgressiveJpegBeyondTheBudgetIsDrawnAsWithTheDefaultBudget) {
  if (!tm_test::small_disk_possible()) GTEST_SKIP() << tm_test::small_disk_refusal();
  if (!tm_test::python_has("PIL")) GTEST_SKIP() << "Debian's python3 with PIL is not installed";
  const std::string dir = tm_test::fresh_dir("small-disk-jpeg");
  // 5000 x 3500: 52.5 MB of pixels and as much of coefficients.
  ASSERT_TRUE(write_with_pil("im = Image.new('RGB', (5000, 3500), (20, 90, 200))\n"
                             "ImageDraw.Draw(im).rectangle((500, 500, 4500, 3000), fill=(230, 40, 30))\n"
                             "im.save(path, quality=90, progressive=True)\n",
                             dir + "pic.jpg"));
  ASSERT_TRUE(write_with_pil("Image.new('RGB', (16, 16), (20, 90, 200)).save(path, progressive=True)\n",
                             dir + "tiny.jpg"));
  SmallTempRun rest(dir, "jpeg-rest-home");
  ASSERT_TRUE(rest.start("1g", {"tiny.jpg"}, "rest.png", 0));
  const tm_test::process_end at_rest = rest.end();
  ASSERT_TRUE(at_rest.ended && at_rest.exited && at_rest.code == 0);
  const int maxmem = std::max(100, int(at_rest.peak_kb / 1024) + 70);

  SmallTempRun ample(dir, "jpeg-ample-home");
  ASSERT_TRUE(ample.start("1g", {"pic.jpg"}, "ample.png", 0));
  const tm_test::process_end whole = ample.end();
  ASSERT_TRUE(whole.ended && whole.exited && whole.code == 0);

  SmallTempRun tight(dir, "jpeg-tight-home");
  SCOPED_TRACE("-maxmem " + std::to_string(maxmem));
  ASSERT_TRUE(tight.start("1g", {"pic.jpg"}, "tight.png", maxmem));
  const tm_test::process_end end = tight.end_watching_swap();
  ASSERT_TRUE(end.ended) << "the program did not end";
  EXPECT_TRUE(end.exited && end.code == 0) << "code " << end.code << ", signal " << end.signal;
  EXPECT_EQ(tight.trace_log().find("isplay"), std::string::npos) << tight.trace_log();
  EXPECT_TRUE(tight.swap_seen()) << "nothing went to swap: the budget was not passed";
  const comparison c = compare(dir + "tight.png", dir + "ample.png", 230, 40, 30);
  EXPECT_EQ(c.differ, 0) << "pixels that differ between " << dir << "tight.png and ample.png";
  EXPECT_GT(c.of_colour, 10000) << "the picture is not drawn in " << dir << "tight.png";
}

TEST(RunSmallDiskReaders, ATiffPageLargerThanMemoryAndTheDiskIsNamedAndTheOtherPageDrawn) {
  if (!tm_test::small_disk_possible()) GTEST_SKIP() << tm_test::small_disk_refusal();
  if (!tm_test::python_has("PIL")) GTEST_SKIP() << "Debian's python3 with PIL is not installed";
  const std::string dir = tm_test::fresh_dir("small-disk-pages");
  // Page 1: 600 x 400, red; page 2: 9000 x 7000 RGB in one LZW strip (189 MB decoded).
  ASSERT_TRUE(write_with_pil("small = Image.new('RGB', (600, 400), (230, 40, 30))\n"
                             "large = Image.new('RGB', (9000, 7000), (20, 90, 200))\n"
                             "small.save(path, compression='tiff_lzw', strip_size=1 << 30, save_all=True,\n"
                             "           append_images=[large])\n",
                             dir + "pages.tif"));
  SmallTempRun run(dir, "pages-home");
  ASSERT_TRUE(run.start("150m", {"pages.tif"}, "frame.png"));
  const tm_test::process_end end = run.end_watching_swap();
  ASSERT_TRUE(end.ended) << "the program did not end";
  EXPECT_TRUE(end.exited && end.code == 0) << "code " << end.code << ", signal " << end.signal;
  const std::string log = run.trace_log();
  // The refused page: 189 MB and the margin of 256 MiB.
  EXPECT_NE(log.find("Can't display  " + dir + "pages.tif (Page 2 of 2: Picture too large: 436 MB needed on disk, "),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Cannot display"), std::string::npos) << log;
  EXPECT_FALSE(run.swap_seen()) << "the large page was decoded into swap";
  const comparison c = compare(dir + "frame.png", dir + "frame.png", 230, 40, 30);
  EXPECT_GT(c.of_colour, 10000) << "the first page is not drawn in " << dir << "frame.png";
}

}  // namespace
