// The readers and the disk of the swap files: what a decoder keeps beyond the memory
// budget goes to swap, so it asks the disk first, and what it cannot keep says why.
//
// - A TIFF page whose lines end in swap (one strip or a few large strips, large tiles,
//   planes stored one after another, pages that pass the ceiling together, a turned
//   page), larger than the memory ceiling, on a disk too small for it, is refused before
//   anything is decoded, in words; a page of small strips or small tiles, decoded on
//   demand strip by strip, needs no disk and is not.
// - A progressive JPEG, and a sequential one whose components come in separate scans,
//   decoded under a used-up budget gives the ample budget's bytes, its coefficients
//   kept in swap; on a disk that cannot take the picture with its coefficients it is
//   refused, the coefficients counted, while its baseline twin (the pixels alone fit
//   the ceiling) is decoded.
// - The pages of one TIFF file that fit are shown, each whole; those refused are named
//   with their reason and leave nothing of themselves; a line refused while a file's
//   pages are decoded at load leaves none of them.
// - A line the line store refuses (the swap cannot be written) ends every reader's
//   decode with "not enough memory", never "invalid file".
// - Strips and tiles read from the file a window at a time decode as the file holds
//   them, however many windows a strip spans.
// - The disk of the swap files filling at any write of a decode, and staying full: every
//   reader's picture (every TIFF layout among them) is whole or refused naming the disk,
//   the reader stopped at the first line refused; a picture had whole shows no overview
//   row made from a line it could not have.
//
// The pictures are written by PIL (and GDAL for tiles and planes) while the test runs.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/line_store.h"
#include "core/memory.h"
#include "raster/raster_ops.h"
#include "tests/raster/budget_squeeze.h"
#include "tests/raster/image_load_fixture.h"
#include "tests/raster/tiff_builder.h"
#include "tests/support/run_tool.h"
#include "tests/support/small_disk.h"

namespace {

using raster_test::all_memory_used;
using raster_test::fixture_files;
using raster_test::format_folder;
using raster_test::io_error;
using raster_test::one_kilobyte;
using raster_test::release_budget;
using raster_test::squeeze_budget;
using tm_test::fifty_megabytes;
using tm_test::python_has;

// Runs a Python script (PIL imported as Image, GDAL as gdal when asked) with `path` set
// to the file to write.
bool write_with_python(const std::string& body, const std::string& path, bool gdal, std::string* out) {
  const std::string script = std::string("from PIL import Image\n") +
                             (gdal ? "from osgeo import gdal\n" : "") + "path = '" + path + "'\n" + body + "\n";
  return tm_test::run_tool({tm_test::kSystemPython, "-c", script}, out, 120000) == 0;
}

// "Picture too large: <needed> needed on disk, 50 MB free" for `bytes` kept in swap.
std::string too_large(double bytes) {
  char says[128];
  std::snprintf(says, sizeof says, "Picture too large: %.0f MB needed on disk, 50 MB free",
                (bytes + double(int64_t(256) << 20)) / double(1 << 20));
  return says;
}

class ReadersBeyondBudget : public raster_test::ImageLoadTest {
 protected:
  void SetUp() override {
    ImageLoadTest::SetUp();
    dir_ = tm_test::fresh_dir("readers-budget");
  }
  void TearDown() override {
    release_budget();
    line_store_set_write_fault(nullptr);
    line_store_set_disk_free_probe(nullptr);
    swap_retry_writes();
    ImageLoadTest::TearDown();
  }

  // Every line of an image read through image_line (as the display reads it), as RGB
  // through its tables; empty when a line cannot be had.
  static std::vector<uint8_t> rgb(bitmap_t* b) {
    const size_t w = size_t(b->width);
    std::vector<uint8_t> out(w * size_t(b->height) * 3);
    uint8_t* to = out.data();
    for (int y = 0; y < b->height; ++y) {
      const uint8_t* line = image_line(b, y, 0);
      if (!line) return {};
      for (size_t x = 0; x < w; ++x, to += 3) {
        if (b->planes == 3) {
          for (size_t c = 0; c < 3; ++c) to[c] = line[c * w + x];
        } else {
          to[0] = b->lut_r[line[x]];
          to[1] = b->lut_g[line[x]];
          to[2] = b->lut_b[line[x]];
        }
      }
    }
    return out;
  }

  // The overview rows of an image as the display reads them zoomed out, each row's
  // bytes; an empty row where it cannot be had.
  static std::vector<std::vector<uint8_t>> overview_rows(bitmap_t* b) {
    std::vector<std::vector<uint8_t>> rows;
    const size_t n = size_t(b->tiles_across) * size_t(b->planes);
    for (int r = 0; r < b->tiles_down; ++r) {
      const uint8_t* row = image_line_or_overview(b, r, 1);
      rows.push_back(row ? std::vector<uint8_t>(row, row + n) : std::vector<uint8_t>());
    }
    return rows;
  }

  std::string dir_;
};

// ---- TIFF layouts --------------------------------------------------------------------------

struct tiff_layout {
  const char* name;
  bool gdal;          // written by GDAL (else PIL)
  bool refused;       // its lines go to swap: the disk is asked
  bool pages = false; // two pages: the first is kept, the second refused and named
};

constexpr const char* kPil = "Image.new('RGB', (6000, 6000), (20, 90, 200))";
const std::string kGdal =
    "ds = gdal.GetDriverByName('GTiff').Create(path, 6000, 6000, 3, gdal.GDT_Byte, options)\n"
    "for i, v in enumerate((20, 90, 200)): ds.GetRasterBand(i + 1).Fill(v)\n"
    "ds = None";

TEST_F(ReadersBeyondBudget, ATiffPageWhoseLinesGoToSwapIsRefusedBeforeItIsDecoded) {
  if (!python_has("PIL")) GTEST_SKIP() << "Debian's python3 with PIL is not installed";
  const bool gdal = python_has("osgeo.gdal");
  const std::string pil = kPil;
  const std::string opt = "options = ";
  // Each a 6000 x 6000 RGB picture in all (108 MB), the Python that writes it below.
  const tiff_layout layouts[] = {
      {"one LZW strip", false, true},
      {"one PackBits strip", false, true},
      {"four LZW strips of 1500 rows", false, true},
      {"two pages of one strip, each within the ceiling", false, true, true},
      {"a turned page (orientation 6)", false, true},
      {"LZW tiles of 1024 x 1024", true, true},
      {"planes one after another, one strip each", true, true},
      {"LZW strips of 64 KB (PIL's own)", false, false},
      {"LZW tiles of 256 x 256", true, false},
  };
  const std::string writes[] = {
      pil + ".save(path, compression='tiff_lzw', strip_size=1 << 30)",
      // PackBits packs runs of one byte: a grey picture has them.
      "Image.new('RGB', (6000, 6000), (90, 90, 90)).save(path, compression='packbits', strip_size=1 << 30)",
      pil + ".save(path, compression='tiff_lzw', strip_size=6000 * 3 * 1500)",
      "a = Image.new('RGB', (6000, 3000), (20, 90, 200))\n"
      "a.save(path, compression='tiff_lzw', strip_size=1 << 30, save_all=True, append_images=[a.copy()])",
      pil + ".save(path, compression='tiff_lzw', tiffinfo={274: 6})",
      opt + "['TILED=YES', 'BLOCKXSIZE=1024', 'BLOCKYSIZE=1024', 'COMPRESS=LZW']\n" + kGdal,
      opt + "['INTERLEAVE=BAND', 'BLOCKYSIZE=6000', 'COMPRESS=LZW']\n" + kGdal,
      pil + ".save(path, compression='tiff_lzw')",
      opt + "['TILED=YES', 'BLOCKXSIZE=256', 'BLOCKYSIZE=256', 'COMPRESS=LZW']\n" + kGdal,
  };
  config_set("MAXMEM", "100");
  line_store_set_disk_free_probe(fifty_megabytes);
  for (size_t i = 0; i < std::size(layouts); ++i) {
    const tiff_layout& t = layouts[i];
    SCOPED_TRACE(t.name);
    if (t.gdal && !gdal) continue;  // Debian's python3 with GDAL is not installed
    const std::string path = dir_ + "layout" + std::to_string(i) + ".tif";
    std::string out;
    ASSERT_TRUE(write_with_python(writes[i], path, t.gdal, &out)) << out;
    ASSERT_LT(std::filesystem::file_size(path), uintmax_t(16) << 20);
    const int before = image_count();
    int rc = -1;
    set_gblerr(0);
    bitmap_t* b = load(image_file(path, 3), &rc);
    if (t.refused) {
      EXPECT_EQ(rc, t.pages ? 0 : ERR_MEMORY);
      EXPECT_EQ(image_op_refusal(), (t.pages ? "Page 2 of 2: " : "") + too_large(6000.0 * 6000.0 * 3.0));
      EXPECT_NE(trace_log().find(too_large(6000.0 * 6000.0 * 3.0)), std::string::npos);
      EXPECT_EQ(line_store_held_bytes(), 0) << "lines were decoded";
      EXPECT_EQ(image_count(), before + (t.pages ? 1 : 0));
    } else {
      // Decoded on demand, strip by strip, into a store that drops its lines: the disk
      // is not asked, and nothing goes there.
      ASSERT_EQ(rc, 0);
      ASSERT_NE(b, nullptr);
      EXPECT_TRUE(filemobj_discardable(b->lines));
      for (int y : {0, 2999, 5999}) {
        const uint8_t* line = image_line(b, y, 0);
        ASSERT_NE(line, nullptr) << y;
        EXPECT_EQ(line[17], 20);
        EXPECT_EQ(line[6000 + 17], 90);
        EXPECT_EQ(line[12000 + 5999], 200);
      }
    }
    EXPECT_EQ(swap_total_bytes(), 0.0);
    set_gblerr(0);
  }
}

// ---- Pages of one TIFF file, some refused ---------------------------------------------------

// A small grey page of its own shade (uncompressed, one strip), or a 6000 x 6000 RGB
// page in one LZW strip: its lines would go to swap, and 108 MB pass the 100 MiB
// ceiling, so the disk is asked before anything of it is decoded (its strip is never
// read). `turned`: the small page has orientation 6 (decoded and turned at load).
constexpr int kSmallW = 40, kSmallH = 30;
uint8_t shade(int page, int x, int y) { return uint8_t(page * 50 + x + y); }

tiff_test::directory small_page(int page, bool turned = false) {
  tiff_test::bytes data;
  for (int y = 0; y < kSmallH; ++y)
    for (int x = 0; x < kSmallW; ++x) data.push_back(shade(page, x, y));
  std::vector<tiff_test::entry> extra;
  if (turned) extra.push_back({274, 3, {6}});
  return tiff_test::page(kSmallW, kSmallH, 8, 1, 1, 1, data, extra);
}

tiff_test::directory large_page() {
  return tiff_test::page(6000, 6000, 8, 3, 2, 5, tiff_test::lzw_literals({20, 90, 200}));
}

struct pages_case {
  const char* name;
  std::vector<char> pages;  // 's' small, 'L' large, 't' small and turned
  std::vector<int> shown;   // the file's pages that load, in order
  std::string says;         // the refusal text the load leaves ("" when it fails)
  bool turn_refused = false;  // the budget is 1 KB: every turn asks the disk
};

// The pages that fit are shown, each whole and exact, numbered from 1 among themselves
// when there are several; the refused ones are named with their reason, and leave no
// record, no line and nothing in the list. A file whose every page is refused fails
// with the refusal's own words, as a file of one page does.
TEST_F(ReadersBeyondBudget, PagesThatFitAreShownAndThoseRefusedAreNamed) {
  const std::string large = too_large(6000.0 * 6000.0 * 3.0);
  const std::string turn = "Picture too large to turn: 256 MB needed on disk, 50 MB free";
  const pages_case cases[] = {
      {"the second of two", {'s', 'L'}, {1}, "Page 2 of 2: " + large},
      {"the first of two", {'L', 's'}, {2}, "Page 1 of 2: " + large},
      {"the middle of three", {'s', 'L', 's'}, {1, 3}, "Page 2 of 3: " + large},
      {"two of four", {'s', 'L', 's', 'L'}, {1, 3}, "Page 2 of 4: " + large + "; Page 4 of 4: " + large},
      {"a page turned at load", {'s', 't'}, {1}, "Page 2 of 2: " + turn, true},
      {"every page", {'L', 'L'}, {}, ""},
      {"the only page", {'L'}, {}, ""},
  };
  config_set("MAXMEM", "100");
  line_store_set_disk_free_probe(fifty_megabytes);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const pages_case& c = cases[k];
    SCOPED_TRACE(c.name);
    std::vector<tiff_test::directory> dirs;
    for (size_t i = 0; i < c.pages.size(); ++i)
      dirs.push_back(c.pages[i] == 'L' ? large_page() : small_page(int(i + 1), c.pages[i] == 't'));
    const std::string path = dir_ + "pages" + std::to_string(k) + ".tif";
    {
      const tiff_test::bytes file = tiff_test::build_file(false, dirs);
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                  std::streamsize(file.size()));
    }
    raster_ops_set_budget_probe(c.turn_refused ? one_kilobyte : nullptr);
    const int before = image_count();
    int rc = -1;
    set_gblerr(0);
    load(image_file(path, 3), &rc);
    raster_ops_set_budget_probe(nullptr);
    const container_t* list = lists_.back();
    EXPECT_EQ(obj_list_count(list), int(c.shown.size()));
    EXPECT_EQ(image_count(), before + int(c.shown.size()));
    if (c.shown.empty()) {
      EXPECT_EQ(rc, ERR_MEMORY);
      EXPECT_EQ(image_op_refusal(), large);
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(image_op_refusal(), c.says);
    }
    EXPECT_NE(trace_log().find(c.turn_refused ? turn : large), std::string::npos);
    for (int i = 0; i < obj_list_count(list) && i < int(c.shown.size()); ++i) {
      auto* b = static_cast<bitmap_t*>(list->elems[i]);
      const int page = c.shown[size_t(i)];
      SCOPED_TRACE(page);
      EXPECT_EQ(b->frame_number, c.shown.size() > 1 ? i + 1 : 0);
      ASSERT_EQ(b->width, kSmallW);
      ASSERT_EQ(b->height, kSmallH);
      bool exact = true;
      for (int y = 0; y < kSmallH && exact; ++y) {
        const uint8_t* line = image_line(b, y, 0);
        ASSERT_NE(line, nullptr) << y;
        for (int x = 0; x < kSmallW; ++x) exact = exact && line[x] == shade(page, x, y);
      }
      EXPECT_TRUE(exact);
    }
    EXPECT_EQ(swap_total_bytes(), 0.0);
    image_op_forget_refusal();
    set_gblerr(0);
  }
}

// A page decoded at load (a file held in memory) whose line the swap cannot take fails
// the whole file: no page of it stays in the list, nor any record of it, whichever page
// met the refusal.
TEST_F(ReadersBeyondBudget, ALineRefusedWhileThePagesOfAFileInMemoryAreDecodedLeavesNoneOfThem) {
  std::vector<tiff_test::directory> dirs = {small_page(1), small_page(2), small_page(3)};
  const tiff_test::bytes file = tiff_test::build_file(false, dirs);
  const int before = image_count();
  swap_retry_writes();
  line_store_set_write_fault(io_error);
  squeeze_budget(1);  // read at every line allocation
  int rc = -1;
  load(memory_image_file(file, 3), &rc);
  release_budget();
  line_store_set_write_fault(nullptr);
  swap_retry_writes();
  EXPECT_EQ(rc, ERR_MEMORY);
  EXPECT_EQ(obj_list_count(lists_.back()), 0);
  EXPECT_EQ(image_count(), before);
  set_gblerr(0);
  // With the swap writable again, the same file loads whole.
  load(memory_image_file(file, 3), &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(obj_list_count(lists_.back()), 3);
}

// ---- JPEG coefficients ------------------------------------------------------------------

// Coefficient bytes of a 4:2:0 frame: per MCU of 16 x 16 pixels, four luminance blocks
// and one of each chrominance, 64 coefficients of 2 bytes a block.
double coefficients_420(int width, int height) {
  const double mcus = double((width + 15) / 16) * double((height + 15) / 16);
  return mcus * 6 * 64 * 2;
}

TEST_F(ReadersBeyondBudget, AJpegKeepingItsCoefficientsDecodesUnderAUsedUpBudgetAsWithAnAmpleOne) {
  std::vector<std::string> files;
  for (const char* name : {"progressive", "progressive_grey22", "progressive_restart", "bits12_progressive",
                           "scans_each", "scans_chroma_pair"})
    files.push_back(raster_test::fixture("jpeg", std::string(name) + ".jpg"));
  // A picture of noise, so that every coefficient of every scan counts, in 4:2:0.
  constexpr int kW = 640, kH = 480;
  const std::string noise = dir_ + "noise.jpg";
  std::string out;
  const bool pil = python_has("PIL") &&
                   write_with_python("import random\nrandom.seed(7)\n"
                                     "im = Image.frombytes('RGB', (640, 480), random.randbytes(640 * 480 * 3))\n"
                                     "im.save(path, quality=90, subsampling=2, progressive=True)",
                                     noise, false, &out);
  if (pil) files.push_back(noise);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    int rc = -1;
    bitmap_t* ample = load(image_file(path, 1), &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_NE(ample, nullptr);
    const std::vector<uint8_t> want = rgb(ample);
    ASSERT_FALSE(want.empty());
    const double written = swap_total_bytes();
    squeeze_budget(1);
    bitmap_t* tight = load(image_file(path, 1), &rc);
    release_budget();
    ASSERT_EQ(rc, 0);
    ASSERT_NE(tight, nullptr);
    EXPECT_TRUE(rgb(tight) == want);
    if (path == noise) {
      // The picture's lines and every coefficient went to swap at least once.
      EXPECT_GE(swap_total_bytes() - written, double(kW) * kH * 3 + coefficients_420(kW, kH));
    }
  }
}

TEST_F(ReadersBeyondBudget, AProgressiveJpegIsRefusedWhenTheDiskCannotTakeItWithItsCoefficients) {
  if (!python_has("PIL")) GTEST_SKIP() << "Debian's python3 with PIL is not installed";
  // 5000 x 3500 RGB: 52.5 MB of pixels, within the 100 MiB ceiling; 52.6 MB of
  // coefficients besides, which take the two past it.
  constexpr int kW = 5000, kH = 3500;
  const std::string picture = "im = Image.new('RGB', (5000, 3500), (20, 90, 200))\n";
  std::string out;
  ASSERT_TRUE(write_with_python(picture + "im.save(path, quality=75, subsampling=2, progressive=True)",
                                dir_ + "progressive.jpg", false, &out))
      << out;
  ASSERT_TRUE(write_with_python(picture + "im.save(path, quality=75, subsampling=2)", dir_ + "baseline.jpg",
                                false, &out))
      << out;
  config_set("MAXMEM", "100");
  line_store_set_disk_free_probe(fifty_megabytes);
  const int before = image_count();
  int rc = -1;
  EXPECT_EQ(load(image_file(dir_ + "progressive.jpg", 1), &rc), nullptr);
  EXPECT_EQ(rc, ERR_MEMORY);
  const std::string says = too_large(double(kW) * kH * 3 + coefficients_420(kW, kH));
  EXPECT_EQ(image_op_refusal(), says);
  EXPECT_NE(trace_log().find(says), std::string::npos);
  EXPECT_EQ(image_count(), before);
  EXPECT_EQ(line_store_held_bytes(), 0);
  EXPECT_EQ(swap_total_bytes(), 0.0);
  // Its pixels alone fit the ceiling: the baseline picture asks nothing of the disk.
  set_gblerr(0);
  EXPECT_NE(load(image_file(dir_ + "baseline.jpg", 1), &rc), nullptr);
  EXPECT_EQ(rc, 0);
}

// ---- A line refused -----------------------------------------------------------------------

TEST_F(ReadersBeyondBudget, ALineTheSwapCannotTakeEndsEveryDecodeWithNotEnoughMemory) {
  const format_folder formats[] = {
      {"bmp", ".bmp", 19}, {"gif", ".gif", 2},  {"jpeg", ".jpg", 1}, {"pcx", ".pcx", 12},
      {"png", ".png", 4},  {"sgi", ".sgi", 43}, {"sun", ".sun", 13}, {"tga", ".tga", 14},
      {"xpm", ".xpm", 5},
  };
  const std::string memory = std::string(" : ") + get_error_text(ERR_MEMORY);
  for (const format_folder& f : formats) {
    SCOPED_TRACE(f.folder);
    int failed = 0;
    for (const std::string& path : fixture_files(f)) {
      SCOPED_TRACE(path);
      int rc = -1;
      bitmap_t* ample = load(image_file(path, f.code), &rc);
      if (rc != 0 || !ample || ample->height < 4) {
        set_gblerr(0);
        continue;  // a damaged fixture, or too few lines to meet a refusal
      }
      swap_retry_writes();
      line_store_set_write_fault(io_error);
      squeeze_budget(1);
      bitmap_t* tight = load(image_file(path, f.code), &rc);
      release_budget();
      line_store_set_write_fault(nullptr);
      swap_retry_writes();
      set_gblerr(0);
      if (rc == 0) continue;  // every line stayed in memory
      ++failed;
      EXPECT_EQ(tight, nullptr);
      EXPECT_EQ(rc, ERR_MEMORY);
      EXPECT_NE(trace_log().find("Loading error " + path + memory), std::string::npos);
    }
    EXPECT_GT(failed, 0) << "no decode met a refused line";
  }
}

// ---- Strips read a window at a time ---------------------------------------------------------

TEST_F(ReadersBeyondBudget, StripsReadAWindowAtATimeDecodeAsTheFileHoldsThem) {
  if (!python_has("PIL")) GTEST_SKIP() << "Debian's python3 with PIL is not installed";
  const bool gdal = python_has("osgeo.gdal");
  // Noise compresses hardly at all: each strip spans many windows of the reader. The
  // picture's pixels are written beside it (RGB, row after row).
  const std::string noise =
      "import random\nrandom.seed(11)\n"
      "im = Image.frombytes('RGB', (900, 700), random.randbytes(900 * 700 * 3))\n"
      "open(path + '.rgb', 'wb').write(im.tobytes())\n";
  const std::string bilevel =
      "import random\nrandom.seed(12)\n"
      "dots = bytes(255 if b < 64 else 0 for b in range(256))\n"
      "im = Image.frombytes('L', (2000, 1500), random.randbytes(2000 * 1500).translate(dots)).convert('1')\n"
      "open(path + '.rgb', 'wb').write(im.convert('RGB').tobytes())\n";
  struct layout {
    const char* name;
    std::string write;
    bool gdal;
  };
  const layout layouts[] = {
      {"one LZW strip", noise + "im.save(path, compression='tiff_lzw', strip_size=1 << 30)", false},
      {"one PackBits strip", noise + "im.save(path, compression='packbits', strip_size=1 << 30)", false},
      {"one uncompressed strip", noise + "im.save(path)", false},
      {"one Group 4 strip", bilevel + "im.save(path, compression='group4', strip_size=1 << 30)", false},
      {"LZW tiles, planes one after another",
       noise + "im.save(path + '.png')\n"
               "gdal.Translate(path, path + '.png', creationOptions=['TILED=YES', 'BLOCKXSIZE=512', "
               "'BLOCKYSIZE=512', 'COMPRESS=LZW', 'INTERLEAVE=BAND'])",
       true},
  };
  for (size_t i = 0; i < std::size(layouts); ++i) {
    const layout& l = layouts[i];
    SCOPED_TRACE(l.name);
    if (l.gdal && !gdal) continue;  // Debian's python3 with GDAL is not installed
    const std::string path = dir_ + "window" + std::to_string(i) + ".tif";
    std::string out;
    ASSERT_TRUE(write_with_python(l.write, path, l.gdal, &out)) << out;
    std::ifstream in(path + ".rgb", std::ios::binary);
    const std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int rc = -1;
    bitmap_t* b = load(image_file(path, 3), &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(rgb(b) == want);
  }
}

}  // namespace

// ---- The disk of the swap filling mid-decode ---------------------------------------------------

namespace {

// The disk of the swap files fills at its g_fill_at-th write (counting from 1; 0: it does
// not) and stays full: that write and every one after it fail with ENOSPC, and from then
// on its free space reads as 128 KB, less than the room the line store waits for before
// it tries writes again (a block of lines, 1 MB at least), more than the 0.1 MB below
// which it gives the swap folder up. Until it fills it is roomy.
constexpr int64_t kFullDiskBytes = int64_t(128) << 10;
constexpr int64_t kRoomyDiskBytes = int64_t(1) << 40;
std::atomic<int> g_writes{0};
std::atomic<int> g_fill_at{0};
std::atomic<bool> g_disk_full{false};

int full_from_the_nth_write() {
  const int n = g_writes.fetch_add(1) + 1;
  const int at = g_fill_at.load();
  if (at > 0 && n >= at) g_disk_full.store(true);
  return g_disk_full.load() ? ENOSPC : 0;
}
int64_t filling_disk(const char*) { return g_disk_full.load() ? kFullDiskBytes : kRoomyDiskBytes; }

// The disk has room, and fills at the at-th write from now on (0: it does not).
void disk_fills_at(int at) {
  g_disk_full.store(false);
  g_fill_at.store(at);
  g_writes.store(0);
  swap_retry_writes();
}

// Each reading of the budget ages every line but the newest past the floor: the line
// being brought in (stamped before the budget is read) is spared, every line before it
// is written to swap and released. (Aged further, the line being brought in would look
// old too, and the eviction scan would pass it by before it has its block, never to
// come back to it: the decode would keep every line it makes.)
void age_all_but_the_newest() { line_store_set_generation(filemobj_generation() + filemobj_min_generation()); }
double budget_used_up() {
  age_all_but_the_newest();
  return -1e15;
}
// A budget that takes a row of the overview but not a full line.
std::atomic<double> g_some_budget{0};
double some_budget() {
  age_all_but_the_newest();
  return g_some_budget.load();
}
// The budget of the line store from `probe`, read at every line allocation, and the
// process far beyond its memory ceiling.
void line_budget(line_store_budget_fn probe) {
  set_mem_status_probe(all_memory_used);
  line_store_set_budget_probe(probe);
  line_store_set_budget_interval(1);
}

struct reader_case {
  const char* name;
  const char* extension;
  int code;
  const char* write;  // Python writing `path` from `im`, a picture of noise
  // Loaded from a copy held in memory (as a member of an archive is): a TIFF page is
  // then decoded whole at load, as every other reader's picture is, instead of strip by
  // strip when the display asks for its lines.
  bool in_memory = false;
};

// Pictures of 160 x 240 pixels: at a line or a few per swap write, the sweep meets the
// failure at the start, in the middle and at the end of every decode.
constexpr const char* kNoise =
    "import random, struct\nrandom.seed(21)\nW, H = 160, 240\n"
    "im = Image.frombytes('RGB', (W, H), random.randbytes(W * H * 3))\n";

const reader_case kReaderCases[] = {
    {"PNG colour", ".png", 4, "im.save(path)"},
    {"PNG palette", ".png", 4, "im.convert('P').save(path)"},
    {"BMP colour", ".bmp", 19, "im.save(path)"},
    {"BMP palette", ".bmp", 19, "im.convert('P').save(path)"},
    {"TGA", ".tga", 14, "im.save(path)"},
    {"TGA run-length", ".tga", 14, "im.save(path, rle=True)"},
    {"PCX", ".pcx", 12, "im.save(path)"},
    {"SGI", ".sgi", 43, "im.save(path)"},
    {"PNM P6", ".ppm", 11, "im.save(path)"},
    {"GIF", ".gif", 2, "im.convert('P').save(path)"},
    {"JPEG baseline", ".jpg", 1, "im.save(path, quality=90)"},
    {"JPEG progressive", ".jpg", 1, "im.save(path, quality=90, progressive=True)"},
    {"TIFF strips", ".tif", 3, "im.save(path, compression='tiff_lzw')", true},
    {"TIFF strips of 8 rows", ".tif", 3, "im.save(path, strip_size=W * 3 * 8)", true},
    {"TIFF one strip", ".tif", 3, "im.save(path, compression='tiff_lzw', strip_size=1 << 30)", true},
    {"TIFF one PackBits strip", ".tif", 3, "im.save(path, compression='packbits', strip_size=1 << 30)", true},
    // Decoded whole and turned at load, from the disk.
    {"TIFF turned page", ".tif", 3, "im.save(path, compression='tiff_lzw', tiffinfo={274: 6})"},
    {"Sun raster", ".sun", 13,
     "rows = b''.join(im.tobytes()[y * W * 3:(y + 1) * W * 3][::-1] for y in range(H))\n"
     "open(path, 'wb').write(struct.pack('>8I', 0x59a66a95, W, H, 24, len(rows), 1, 0, 0) + rows)"},
    {"XPM", ".xpm", 5,
     "cs = '.#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'\n"
     "out = ['/* XPM */', 'static char *p[] = {', '\"%d %d 64 1\",' % (W, H)]\n"
     "out += ['\"%s c #%02x%02x%02x\",' % (c, i * 4, i * 37 % 256, i * 91 % 256) for i, c in enumerate(cs)]\n"
     "out += ['\"' + ''.join(cs[random.randrange(64)] for x in range(W)) + '\",' for y in range(H)]\n"
     "open(path, 'w').write('\\n'.join(out + ['};']) + '\\n')"},
};

// Written by GDAL.
const reader_case kGdalCases[] = {
    {"TIFF tiles", ".tif", 3,
     "im.save(path + '.png')\n"
     "gdal.Translate(path, path + '.png', creationOptions=['TILED=YES', 'BLOCKXSIZE=64', 'BLOCKYSIZE=64', "
     "'COMPRESS=LZW'])",
     true},
    {"TIFF planes one after another", ".tif", 3,
     "im.save(path + '.png')\n"
     "gdal.Translate(path, path + '.png', creationOptions=['INTERLEAVE=BAND', 'COMPRESS=LZW'])", true},
};

}  // namespace

// The disk of the swap files fills at the N-th write and stays full, N swept across the
// decode: each decode gives the whole picture, every pixel as an ample budget gives it,
// or no picture, with the disk named as the reason, the reader stopped at the first line
// refused; never a picture with lines missing. A picture had whole, zoomed out once the
// disk is full, shows each overview row as the picture's or not at all.
TEST_F(ReadersBeyondBudget, ADiskFillingDuringTheDecodeGivesTheWholePictureOrNoneWithTheReason) {
  if (!python_has("PIL")) GTEST_SKIP() << "Debian's python3 with PIL is not installed";
  std::vector<reader_case> cases(std::begin(kReaderCases), std::end(kReaderCases));
  if (python_has("osgeo.gdal")) cases.insert(cases.end(), std::begin(kGdalCases), std::end(kGdalCases));
  line_store_set_disk_free_probe(filling_disk);
  line_store_set_write_fault(full_from_the_nth_write);
  for (size_t c = 0; c < cases.size(); ++c) {
    const reader_case& r = cases[c];
    SCOPED_TRACE(r.name);
    const std::string path = dir_ + "fill" + std::to_string(c) + r.extension;
    std::string out;
    ASSERT_TRUE(write_with_python(std::string(kNoise) + r.write, path, std::string(r.write).find("gdal") != std::string::npos,
                                  &out))
        << out;
    std::ifstream in(path, std::ios::binary);
    const tiff_test::bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto load_it = [&](int* rc) {
      return load(r.in_memory ? memory_image_file(bytes, r.code) : image_file(path, r.code), rc);
    };
    // Each decode starts with no line of an earlier one in memory for it to write.
    auto let_go = [&](bitmap_t* image) {
      obj_list_remove_id(lists_.back(), image->id);
      free_obj(&image);
    };
    disk_fills_at(0);
    int rc = -1;
    bitmap_t* ample = load_it(&rc);
    ASSERT_EQ(rc, 0);
    ASSERT_NE(ample, nullptr);
    const std::vector<uint8_t> want = rgb(ample);
    ASSERT_EQ(want.size(), size_t(160 * 240 * 3));
    const std::vector<std::vector<uint8_t>> want_overview = overview_rows(ample);
    g_some_budget.store(double(ample->width) * ample->planes / 2);
    let_go(ample);
    // The writes of a decode under a used-up budget, the disk roomy.
    disk_fills_at(0);
    line_budget(budget_used_up);
    bitmap_t* all = load_it(&rc);
    release_budget();
    ASSERT_EQ(rc, 0);
    ASSERT_NE(all, nullptr);
    const int writes = g_writes.load();
    EXPECT_TRUE(rgb(all) == want);
    let_go(all);
    ASSERT_GT(writes, 1) << "the decode wrote nothing to swap";
    const int step = std::max(1, writes / 12);
    int refused = 0, whole = 0, rows_refused = 0;
    for (int n = 1; n <= writes + 1; n += (n < 4 || n + step > writes ? 1 : step)) {
      SCOPED_TRACE("the disk fills at the " + std::to_string(n) + "th write of " + std::to_string(writes));
      const int before = image_count();
      disk_fills_at(n);
      set_gblerr(0);
      const uint64_t lines_refused = filemobj_refusals_here();
      line_budget(budget_used_up);
      bitmap_t* b = load_it(&rc);
      release_budget();
      const uint64_t refusals = filemobj_refusals_here() - lines_refused;
      const std::string why = image_op_refusal();
      // A picture had whole, zoomed out once the disk has filled, while memory holds an
      // overview row but no full line: read twice, as the display draws it again, each
      // row is the picture's or none.
      std::vector<std::vector<uint8_t>> seen;
      if (rc == 0 && b && b->overview) {
        g_disk_full.store(true);
        line_budget(some_budget);
        seen = overview_rows(b);
        const std::vector<std::vector<uint8_t>> again = overview_rows(b);
        seen.insert(seen.end(), again.begin(), again.end());
        release_budget();
      }
      // The disk has room again: what was decoded is read back as the display reads it.
      disk_fills_at(0);
      set_gblerr(0);
      if (rc == 0) {
        ++whole;
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(rgb(b) == want) << "a picture with lines missing or wrong";
        for (size_t k = 0; k < seen.size(); ++k) {
          if (seen[k].empty())
            ++rows_refused;
          else
            EXPECT_TRUE(seen[k] == want_overview[k % want_overview.size()]) << "overview row " << k;
        }
        EXPECT_TRUE(overview_rows(b) == want_overview) << "an overview with rows missing or wrong";
        let_go(b);
      } else {
        ++refused;
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(rc, ERR_MEMORY);
        EXPECT_EQ(image_count(), before);
        EXPECT_NE(why.find("Swap files cannot be written in "), std::string::npos) << why;
        EXPECT_NE(why.find(": no space left on the disk"), std::string::npos) << why;
        // The reader stopped at the line refused: it asked for none after it.
        EXPECT_EQ(refusals, 1u) << "the decode went on past a refused line";
      }
      image_op_forget_refusal();
    }
    EXPECT_GT(refused, 0) << "no decode met the full disk";
    EXPECT_GT(whole, 0);
    EXPECT_GT(rows_refused, 0) << "the overview was never refused a full line";
  }
}
