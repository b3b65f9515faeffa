// The map program run as a user runs it (its own process, from the folder of the files,
// relative paths, "-maxmem 100") with its temporary folder on a small disk: the default
// one, under a home whose ~/.local/share is a small file system of its own
// (tests/support/small_disk.h).
//
// - A PNG a few hundred kilobytes long that declares a picture larger than both the
//   memory ceiling and the disk is refused before anything is decoded, with the space
//   needed and free in the trace log, and the program never holds the picture (its own
//   peak, tests/support/program_process.h) nor writes it to swap files.
// - A picture in degrees resampled into the map's UTM system, the disk filled by another
//   program as soon as the first swap file appears: the resampling ends with the reason
//   ("Swap files cannot be written in <folder>: no space left on the disk", said once),
//   the program stays within what the same run takes with room on its disk, ends by
//   itself, and the file loaded after the refused one is drawn with the raster under it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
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
constexpr int kRunBoundMs = 300000;  // a sanitized program, real time
constexpr int kSwapBoundMs = 120000;
const tm_test::rgb kUtmColour{60, 170, 230};  // scripts/bench/outside_degrees.py
const tm_test::rgb kTrackRed{255, 0, 0};

bool have_gdal() {
  std::string out;
  return tm_test::run_tool({"/usr/bin/python3", "-c", "from osgeo import gdal"}, &out) == 0;
}

// A PNG of width x height RGB pixels whose rows all repeat the first (the Up filter over
// zeros), so that it is small on disk however large it is decoded.
bool write_repeating_png(const std::string& path, int width, int height) {
  static const char* kScript = R"(
import struct, sys, zlib
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
z = zlib.compressobj(9)
parts = [z.compress(bytes([0]) + bytes((x * 7) & 255 for x in range(w * 3)))]
up = bytes([2]) + bytes(w * 3)
parts += [z.compress(up) for _ in range(h - 1)]
parts.append(z.flush())
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b""))
)";
  std::string out;
  return tm_test::run_tool({"/usr/bin/python3", "-c", kScript, path, std::to_string(width),
                            std::to_string(height)},
                           &out) == 0;
}

std::string track_gpx() {
  return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
         "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>T</name><trkseg>\n"
         "<trkpt lat=\"45.70\" lon=\"8.90\"/><trkpt lat=\"45.80\" lon=\"9.00\"/>"
         "<trkpt lat=\"45.90\" lon=\"9.10\"/>\n</trkseg></trk></gpx>\n";
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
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

// One run of the program in `dir` with a home of its own whose ~/.local/share (where its
// temporary folder goes) is a small disk of `disk_size`.
class SmallDiskRun {
 public:
  SmallDiskRun(const std::string& dir, const std::string& name) : dir_(dir) {
    home_ = tm_test::fresh_dir(name.c_str());
    share_ = home_ + ".local/share/";
    fs::create_directories(share_);
    tm_test::write_file(dir_ + "trace.cfg", "LOGERROR\n");
  }

  bool start(const std::string& disk_size, std::vector<std::string> args, const std::string& shot) {
    args.insert(args.begin(), kProgram);
    args.insert(args.end(), {"-maxmem", "100", "-config_file", dir_ + "trace.cfg"});
    return p_.start(tm_test::on_small_disk(share_, disk_size, dir_, args), dir_,
                    {"HOME=" + home_, "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY",
                     "TARMELO_PICTURE=" + dir_ + shot, "LANG=C"});
  }

  // Waits until the program has written a swap file (false when it ended first).
  bool wait_for_swap() {
    const std::string temp = tm_test::seen_in(p_.pid(), share_ + "tarmelo/");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSwapBoundMs);
    while (std::chrono::steady_clock::now() < until) {
      std::error_code ec;
      if (fs::directory_iterator(temp, ec) != fs::directory_iterator()) return true;
      if (p_.wait_end(0).ended) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Another program fills the disk while this one is held still.
  bool fill_disk() {
    if (!p_.hold()) return false;
    std::ofstream filler(tm_test::seen_in(p_.pid(), share_ + "filler"), std::ios::binary);
    const std::string block(1 << 20, '\0');
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
    p_.let_go();
    return true;
  }

  tm_test::process_end end() { return p_.wait_end(kRunBoundMs); }

  // The trace log the configuration asks for.
  std::string trace_log() const {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(home_ + ".config", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->path().filename() == "zz_TARM.log") return tm_test::file_text(it->path());
    return "";
  }

  const std::string& share() const { return share_; }

 private:
  std::string dir_, home_, share_;
  tm_test::program_process p_;
};

TEST(RunSmallDisk, APictureLargerThanMemoryAndTheDiskIsRefusedBeforeItIsDecoded) {
  if (!tm_test::small_disk_possible()) GTEST_SKIP() << tm_test::small_disk_refusal();
  const std::string dir = tm_test::fresh_dir("small-disk-png");
  // 12000 x 12000 RGB: 432 MB decoded, 0.4 MB on disk.
  constexpr double kPictureBytes = 12000.0 * 12000.0 * 3.0;
  ASSERT_TRUE(write_repeating_png(dir + "large.png", 12000, 12000));
  SmallDiskRun run(dir, "small-disk-png-home");
  ASSERT_TRUE(run.start("200m", {"large.png"}, "frame.png"));
  const tm_test::process_end end = run.end();
  ASSERT_TRUE(end.ended) << "the program did not end";
  EXPECT_TRUE(end.exited && end.code == 0) << "code " << end.code << ", signal " << end.signal;
  const std::string log = run.trace_log();
  const std::string why = "Picture too large: 668 MB needed on disk, 200 MB free";
  EXPECT_NE(log.find("Cannot display file in graph space: " + dir + "large.png (" + why + ")"),
            std::string::npos)
      << log;
  EXPECT_LT(double(end.peak_kb) * 1024.0, kPictureBytes) << "the picture was held in memory";
  // Decoded past the budget, the picture would have gone to swap files until the disk was
  // full; refused first, the program writes its log and its frame only.
  EXPECT_GE(end.written, 0) << "what the program wrote could not be read";
  EXPECT_LT(end.written, 32ll << 20) << "the picture was decoded into swap files";
  EXPECT_TRUE(fs::exists(dir + "frame.png"));
}

TEST(RunSmallDisk, ADiskFilledDuringAResamplingEndsItWithTheReasonAndTheMapGoesOn) {
  if (!tm_test::small_disk_possible()) GTEST_SKIP() << tm_test::small_disk_refusal();
  if (!have_gdal()) GTEST_SKIP() << "Debian's python3 with GDAL is not installed";
  const std::string dir = tm_test::fresh_dir("small-disk-fill");
  std::string out;
  ASSERT_EQ(tm_test::run_tool({"/usr/bin/python3", TM_SOURCE_DIR "/scripts/bench/outside_degrees.py",
                               dir + "pic.tif", dir + "utm.tif", "4000", "3000"},
                              &out),
            0)
      << out;
  tm_test::write_file(dir + "track.gpx", track_gpx());
  // The files after "-load" are loaded first, in their order, and the first one last:
  // the UTM raster, the picture resampled into UTM, then the track.
  const std::vector<std::string> files = {"track.gpx", "-load", "utm.tif", "-load", "pic.tif"};

  // With room on the disk: the picture is made, and what the run takes is the yardstick.
  SmallDiskRun roomy(dir, "small-disk-roomy-home");
  ASSERT_TRUE(roomy.start("1g", files, "roomy.png"));
  const tm_test::process_end whole = roomy.end();
  ASSERT_TRUE(whole.ended && whole.exited && whole.code == 0);
  EXPECT_EQ(roomy.trace_log().find("isplay"), std::string::npos) << roomy.trace_log();

  SmallDiskRun full(dir, "small-disk-full-home");
  ASSERT_TRUE(full.start("400m", files, "full.png"));
  ASSERT_TRUE(full.wait_for_swap()) << "no swap file came";
  ASSERT_TRUE(full.fill_disk()) << "the program ended before the disk was filled";
  const tm_test::process_end end = full.end();
  ASSERT_TRUE(end.ended) << "the program did not end";
  EXPECT_TRUE(end.exited && end.code == 0) << "code " << end.code << ", signal " << end.signal;
  const std::string log = full.trace_log();
  const std::string why = "Swap files cannot be written in " + full.share() + "tarmelo/: no space left on the disk";
  EXPECT_EQ(count_of(log, "\n" + why + "\n"), 1u) << log;  // said once, when it happened
  EXPECT_NE(log.find("Can't display  " + dir + "pic.tif (" + why + ")"), std::string::npos) << log;
  // Lines that could not be written were not kept past the budget.
  EXPECT_LT(end.peak_kb, whole.peak_kb + whole.peak_kb / 4)
      << "peak " << end.peak_kb << " KiB, " << whole.peak_kb << " KiB with room on the disk";
  // The raster under the refused picture and the track loaded after it are drawn.
  EXPECT_GT(pixels_of(dir + "full.png", kUtmColour), 10000) << dir << "full.png";
  EXPECT_GT(pixels_of(dir + "full.png", kTrackRed), 100) << dir << "full.png";
}

}  // namespace
