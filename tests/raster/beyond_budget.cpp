// Pictures beyond the memory budget: a TIFF page decoded on demand (its lines dropped
// under the budget and decoded again), loaded, turned and resampled while the budget is
// used up, gives the very bytes it gives with an ample one; a dropped line is decoded
// again even then; and what a turn or a resampling cannot take is refused with its
// reason: a picture read on demand through an outside library, or an output too large
// for the disk of the swap files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/line_store.h"
#include "core/line_store_record.h"
#include "geodesy/xform.h"
#include "core/memory.h"
#include "raster/raster_ops.h"
#include "tests/raster/budget_squeeze.h"
#include "tests/raster/image_load_fixture.h"
#include "tests/raster/tiff_builder.h"
#include "tests/support/run_tool.h"
#include "tests/support/small_disk.h"

namespace {

constexpr int kWidth = 120, kHeight = 90, kRowsPerStrip = 4;

uint8_t sample(int x, int y, int p) { return uint8_t(1 + (x * 3 + y * 5 + p * 70) % 250); }

// An RGB page of kWidth x kHeight in strips of kRowsPerStrip rows, uncompressed: the
// reader decodes it on demand, strip by strip, into a store that drops its lines.
tiff_test::bytes striped_rgb() {
  tiff_test::bytes data;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int p = 0; p < 3; ++p) data.push_back(sample(x, y, p));
  const uint32_t strip = kWidth * 3 * kRowsPerStrip;
  // The pixel data follows the 8-byte header.
  constexpr uint32_t kDataAt = 8;
  std::vector<uint32_t> offsets, counts;
  for (uint32_t at = 0; at < data.size(); at += strip) {
    offsets.push_back(kDataAt + at);
    counts.push_back(std::min<uint32_t>(strip, uint32_t(data.size()) - at));
  }
  return tiff_test::build_file(
      false, {tiff_test::page(kWidth, kHeight, 8, 3, 2, 1, data,
                              {{278, 4, {kRowsPerStrip}}, {273, 4, offsets}, {279, 4, counts}})});
}

using raster_test::fixture_files;
using raster_test::format_folder;
using raster_test::io_error;
using raster_test::one_kilobyte;
using raster_test::release_budget;
using raster_test::squeeze_budget;
using tm_test::fifty_megabytes;

// Every plane of every line of an image, in order.
std::vector<uint8_t> pixels(bitmap_t* b) {
  std::vector<uint8_t> out;
  const size_t n = size_t(b->width) * size_t(b->planes);
  for (int y = 0; y < b->height; ++y) {
    const uint8_t* line = image_line(b, y, 0);
    if (!line) return {};
    out.insert(out.end(), line, line + n);
  }
  return out;
}

class BeyondBudget : public raster_test::ImageLoadTest {
 protected:
  void SetUp() override {
    ImageLoadTest::SetUp();
    xform_make_rotation(0.5, &turn_);
    ASSERT_NE(turn_, nullptr);
    path_ = tm_test::fresh_dir("beyond") + "striped.tif";
    const tiff_test::bytes file = striped_rgb();
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  void TearDown() override {
    release_budget();
    free_obj(&turn_);
    ImageLoadTest::TearDown();
  }

  // The page, decoded on demand (nothing decoded yet).
  bitmap_t* page() {
    int rc = -1;
    bitmap_t* b = load(image_file(path_, 3), &rc);
    EXPECT_EQ(rc, 0);
    if (b) EXPECT_TRUE(filemobj_discardable(b->lines));
    return b;
  }

  // op: -1 resampled, kMirror mirrored, kCopy copied, else turned in that direction.
  bitmap_t* operate(bitmap_t* b, int op) {
    if (op == kMirror) return own(image_flip_vertical(b, nullptr));
    if (op == kCopy) return own(image_copy(b, nullptr));
    return own(op < 0 ? image_transform_to(b, turn_, XK_LINEAR2D, nullptr)
                      : image_rotate(b, op, nullptr));
  }
  static constexpr int kMirror = 10, kCopy = 11;

  xform_linear2d_t* turn_ = nullptr;
  std::string path_;
};

TEST_F(BeyondBudget, TurnsAndResamplingUnderAUsedUpBudgetGiveTheAmpleBudgetsBytes) {
  for (const int op : {-1, 1, 2}) {
    SCOPED_TRACE(op < 0 ? "resampled" : "turned " + std::to_string(op));
    bitmap_t* ample = operate(page(), op);
    ASSERT_NE(ample, nullptr);
    const std::vector<uint8_t> want = pixels(ample);
    squeeze_budget(1);
    bitmap_t* tight = operate(page(), op);
    ASSERT_NE(tight, nullptr);
    const std::vector<uint8_t> got = pixels(tight);
    release_budget();
    ASSERT_EQ(got.size(), want.size());
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u);
  }
}

// The line's strip is decoded again into the page's own store: the budget used up since
// the first decode does not refuse it, and the line is not taken for an empty one.
TEST_F(BeyondBudget, ADroppedLineIsDecodedAgainUnderAUsedUpBudget) {
  bitmap_t* b = page();
  ASSERT_NE(b, nullptr);
  filemobj_t* store = b->lines;
  ASSERT_NE(image_line(b, 41, 0), nullptr);
  filemobj_release_line(b->lines, 41);
  ASSERT_FALSE(bitmap_line_loaded(b, 41));
  EXPECT_EQ(filemobj_get_line(b->lines, 41, 1), nullptr);  // its bytes are gone
  squeeze_budget();
  const uint8_t* line = image_line(b, 41, 0);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(val(b->lines), store);
  for (int x = 0; x < kWidth; ++x)
    for (int p = 0; p < 3; ++p) ASSERT_EQ(line[p * kWidth + x], sample(x, 41, p)) << x << " " << p;
}

// The source's store drops its lines; the operation keeps them in swap from then on, so
// that reading it column-wise does not decode each strip again and again.
TEST_F(BeyondBudget, ATurnKeepsTheSourceLinesInSwap) {
  bitmap_t* b = page();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(operate(b, 1), nullptr);
  EXPECT_FALSE(filemobj_discardable(b->lines));
}

// Every reader writes its lines while the line store evicts them under the budget: each
// fixture picture of each format, decoded while the budget is used up and read at every
// line allocation, every line aging past the floor at each reading (so the lines a reader
// wrote before are written to swap and released while it writes the next), reads back
// as it does decoded with an ample budget. A reader that kept a line's address across the fetch of another would
// write or read a freed block (the address sanitizer reports it) or lose its bytes.
TEST_F(BeyondBudget, EveryReaderWritesItsLinesExactlyWhileTheyAreSwappedOut) {
  const format_folder formats[] = {
      {"bmp", ".bmp", 19}, {"gif", ".gif", 2},  {"jpeg", ".jpg", 1}, {"pcx", ".pcx", 12},
      {"png", ".png", 4},  {"pnm", ".pnm", 9},  {"sgi", ".sgi", 43}, {"sun", ".sun", 13},
      {"tga", ".tga", 14}, {"tiff", ".tif", 3}, {"xpm", ".xpm", 5},
  };
  int compared = 0;
  for (const format_folder& f : formats) {
    for (const std::string& path : fixture_files(f)) {
      SCOPED_TRACE(path);
      int rc = -1;
      // A PNM file's decoder code is its kind, P1 to P6: 6 to 11.
      int code = f.code;
      if (std::string(f.folder) == "pnm") {
        char head[2] = {};
        std::ifstream(path, std::ios::binary).read(head, 2);
        if (head[0] != 'P' || head[1] < '1' || head[1] > '6') continue;
        code = 5 + (head[1] - '0');
      }
      bitmap_t* ample = load(image_file(path, code), &rc);
      if (rc != 0 || !ample) {
        set_gblerr(0);
        continue;  // a fixture of a refused variant or a damaged file
      }
      const std::vector<uint8_t> want = pixels(ample);
      squeeze_budget(1);  // every allocation evicts every line before it nobody holds
      bitmap_t* tight = load(image_file(path, code), &rc);
      ASSERT_EQ(rc, 0);
      ASSERT_NE(tight, nullptr);
      const std::vector<uint8_t> got = pixels(tight);
      release_budget();
      EXPECT_TRUE(got == want);
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

int64_t unknown_disk(const char*) { return -1; }

struct refusal_case {
  const char* name;
  bool on_demand;         // the source is an ECW image (no lines of its own)
  raster_budget_fn budget;
  line_store_disk_free_fn disk;
  bool made;
  int code;
  // What each operation says, naming its own work: a resampling, a quarter turn, a
  // mirror, a copy.
  const char* says[4];
};

TEST_F(BeyondBudget, WhatCannotBeMadeIsRefusedWithItsReason) {
  const refusal_case cases[] = {
      {"read on demand", true, nullptr, nullptr, false, ERR_DISPLAY,
       {"Picture read on demand by its library: it cannot be resampled into another system",
        "Picture read on demand by its library: it cannot be turned",
        "Picture read on demand by its library: it cannot be mirrored",
        "Picture read on demand by its library: it cannot be copied"}},
      {"too large for the disk", false, one_kilobyte, fifty_megabytes, false, ERR_MEMORY,
       {"Picture too large to re-project: 256 MB needed on disk, 50 MB free",
        "Picture too large to turn: 256 MB needed on disk, 50 MB free",
        "Picture too large to mirror: 256 MB needed on disk, 50 MB free",
        "Picture too large to copy: 256 MB needed on disk, 50 MB free"}},
      {"fits in the budget", false, nullptr, fifty_megabytes, true, 0, {"", "", "", ""}},
      {"disk unknown", false, one_kilobyte, unknown_disk, true, 0, {"", "", "", ""}},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_t* b = nullptr;
    if (c.on_demand) {
      b = new_image(64, 64, 3);
      filemobj_t* lines = b->lines;
      free_obj(&lines);
      b->lines = nullptr;
      b->format = 16;
    } else {
      b = page();
    }
    ASSERT_NE(b, nullptr);
    raster_ops_set_budget_probe(c.budget);
    line_store_set_disk_free_probe(c.disk);
    const int before = image_count();
    // A mirror and a copy make a new picture too, refused as a turn is.
    const int ops[] = {-1, 1, kMirror, kCopy};
    for (size_t i = 0; i < std::size(ops); ++i) {
      SCOPED_TRACE(ops[i]);
      set_gblerr(0);
      bitmap_t* out = operate(b, ops[i]);
      EXPECT_EQ(out != nullptr, c.made);
      EXPECT_EQ(get_gblerr(), c.code);
      EXPECT_STREQ(image_op_refusal(), c.says[i]);
      if (!c.made) {
        EXPECT_EQ(image_count(), before);
      }
      if (*c.says[i]) {
        EXPECT_NE(trace_log().find(c.says[i]), std::string::npos);
      }
    }
    set_gblerr(0);
    raster_ops_set_budget_probe(nullptr);
    line_store_set_disk_free_probe(nullptr);
  }
}

TEST_F(BeyondBudget, TheRefusalIsSaidInTheUsersLanguage) {
  configure("FRANCAIS", nullptr);
  bitmap_t* b = page();
  ASSERT_NE(b, nullptr);
  raster_ops_set_budget_probe(one_kilobyte);
  line_store_set_disk_free_probe(fifty_megabytes);
  const std::pair<int, const char*> said[] = {
      {-1, "Image trop grande pour etre reprojetee : 256 Mo necessaires sur le disque, 50 Mo libres"},
      {1, "Image trop grande pour etre tournee : 256 Mo necessaires sur le disque, 50 Mo libres"},
      {kMirror, "Image trop grande pour etre retournee en miroir : 256 Mo necessaires sur le disque, 50 Mo libres"},
      {kCopy, "Image trop grande pour etre copiee : 256 Mo necessaires sur le disque, 50 Mo libres"},
  };
  for (const auto& [op, says] : said) {
    set_gblerr(0);
    EXPECT_EQ(operate(b, op), nullptr);
    EXPECT_STREQ(image_op_refusal(), says);
  }
  set_gblerr(0);
}

// A resampling under way when the program begins to close stops, and leaves no image.
TEST_F(BeyondBudget, AResamplingStopsWhenTheProgramCloses) {
  bitmap_t* b = page();
  ASSERT_NE(b, nullptr);
  const int before = image_count();
  app_set_closing(1);
  EXPECT_EQ(operate(b, -1), nullptr);
  app_set_closing(0);
  EXPECT_EQ(image_count(), before);
  set_gblerr(0);
}

// ---- The swap disk ------------------------------------------------------------------------

// A picture larger than the memory ceiling that the disk of the swap files cannot take
// either is refused by its decoder before anything is decoded, in words that say how
// much it needs: whatever the format. The files are written by PIL: each declares a
// picture above 100 MiB (the smallest ceiling), in a few megabytes at most.
struct refused_format {
  const char* name;
  const char* extension;
  int code;
  const char* mode;  // PIL's
  int side;
  const char* save;  // PIL's options
};

TEST_F(BeyondBudget, EveryDecoderRefusesAPictureThatFitsNeitherMemoryNorTheDisk) {
  if (!tm_test::python_has("PIL")) GTEST_SKIP() << "Debian's python3 with PIL is not installed";
  const refused_format formats[] = {
      {"PNG", ".png", 4, "RGB", 6000, ""},
      {"JPEG", ".jpg", 1, "RGB", 6000, "quality=10"},
      {"GIF", ".gif", 2, "P", 11000, ""},
      {"PCX", ".pcx", 12, "L", 11000, ""},
      {"TGA", ".tga", 14, "RGB", 6000, "compression='tga_rle'"},
  };
  config_set("MAXMEM", "100");
  line_store_set_disk_free_probe(fifty_megabytes);
  const std::string dir = tm_test::fresh_dir("refused");
  std::string out;
  for (const refused_format& f : formats) {
    SCOPED_TRACE(f.name);
    const std::string path = dir + "large" + f.extension;
    const bool rgb = std::string(f.mode) == "RGB";
    const std::string script = std::string("from PIL import Image\nImage.new('") + f.mode + "', (" +
                               std::to_string(f.side) + ", " + std::to_string(f.side) + "), " +
                               (rgb ? "(20, 90, 200)" : "7") + ").save('" + path + "'" +
                               (*f.save ? std::string(", ") + f.save : "") + ")\n";
    ASSERT_EQ(tm_test::run_tool({tm_test::kSystemPython, "-c", script}, &out), 0) << script << out;
    ASSERT_LT(std::filesystem::file_size(path), uintmax_t(8) << 20);
    const int before = image_count();
    int rc = -1;
    set_gblerr(0);
    EXPECT_EQ(load(image_file(path, f.code), &rc), nullptr);
    EXPECT_NE(rc, 0);
    const double needed = double(f.side) * f.side * (rgb ? 3.0 : 1.0) + double(int64_t(256) << 20);
    char says[128];
    std::snprintf(says, sizeof says, "Picture too large: %.0f MB needed on disk, 50 MB free",
                  needed / double(1 << 20));
    EXPECT_STREQ(image_op_refusal(), says);
    EXPECT_NE(trace_log().find(says), std::string::npos);
    EXPECT_EQ(image_count(), before);
    EXPECT_EQ(line_store_held_bytes(), 0);
    EXPECT_EQ(swap_total_bytes(), 0.0);
    set_gblerr(0);
  }
  // With the disk's free space unknown, nothing is refused.
  line_store_set_disk_free_probe(unknown_disk);
  int rc = -1;
  EXPECT_NE(load(image_file(dir + "large.png", 4), &rc), nullptr);
  EXPECT_EQ(rc, 0);
  line_store_set_disk_free_probe(nullptr);
}

// The swap cannot be written (an I/O error at every write) while the budget is used up:
// every reader's fixture picture either decodes whole, as with an ample budget (its lines
// never had to leave memory), or its decode fails and says why, leaving no picture;
// never a picture with a line missing. The same for a resampling: it fails with the
// reason and leaves no picture.

TEST_F(BeyondBudget, WhenTheSwapCannotBeWrittenNoPictureIsMadeWithAHole) {
  const format_folder formats[] = {
      {"bmp", ".bmp", 19}, {"gif", ".gif", 2},  {"jpeg", ".jpg", 1}, {"pcx", ".pcx", 12},
      {"png", ".png", 4},  {"sgi", ".sgi", 43}, {"sun", ".sun", 13}, {"tga", ".tga", 14},
      {"xpm", ".xpm", 5},
  };
  const std::string why = "Swap files cannot be written in " + tm_test::sandbox_dir();
  int failed = 0;
  for (const format_folder& f : formats) {
    for (const std::string& path : fixture_files(f)) {
      SCOPED_TRACE(path);
      int rc = -1;
      bitmap_t* ample = load(image_file(path, f.code), &rc);
      if (rc != 0 || !ample || ample->height < 4) {
        set_gblerr(0);
        continue;
      }
      const std::vector<uint8_t> want = pixels(ample);
      const int before = image_count();
      swap_retry_writes();
      line_store_set_write_fault(io_error);
      squeeze_budget(1);
      bitmap_t* tight = load(image_file(path, f.code), &rc);
      release_budget();
      line_store_set_write_fault(nullptr);
      if (rc == 0) {
        ASSERT_NE(tight, nullptr);
        EXPECT_TRUE(pixels(tight) == want);
      } else {
        ++failed;
        EXPECT_EQ(tight, nullptr);
        EXPECT_EQ(image_count(), before);
        EXPECT_EQ(std::string(image_op_refusal()).rfind(why, 0), 0u) << image_op_refusal();
      }
      set_gblerr(0);
      swap_retry_writes();
    }
  }
  EXPECT_GT(failed, 0);

  bitmap_t* b = page();
  ASSERT_NE(b, nullptr);
  const int before = image_count();
  line_store_set_write_fault(io_error);
  squeeze_budget(1);
  set_gblerr(0);
  EXPECT_EQ(operate(b, -1), nullptr);
  release_budget();
  line_store_set_write_fault(nullptr);
  EXPECT_EQ(get_gblerr(), ERR_MEMORY);
  EXPECT_EQ(image_count(), before);
  EXPECT_EQ(std::string(image_op_refusal()).rfind(why, 0), 0u) << image_op_refusal();
  set_gblerr(0);
  swap_retry_writes();
}

}  // namespace
