// The refusals of the raster layer as the work that meets them counts them: a watch sees
// the refusals made on its thread since it was made, except those that the decode which
// made them dealt with (a page left out of a file whose other pages were made whole).
// Marking refusals as dealt with never makes another look new to a watch, whenever the
// watch was made. A refused line's reason stays for the work that met it, through the
// checks of a next picture and the freeing of the store whose write failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/line_store.h"
#include "map/bitmap_record.h"
#include "raster/image_load.h"
#include "raster/raster_limits.h"
#include "raster/raster_ops.h"
#include "raster/raster_refusal.h"
#include "tests/raster/image_load_fixture.h"

namespace {

void refuse(const char* why) {
  refuse_picture(why, ERR_MEMORY);
  set_gblerr(0);
}

class PictureRefusals : public ::testing::Test {
 protected:
  void TearDown() override {
    forget_picture_refusal();
    set_gblerr(0);
  }
};

TEST_F(PictureRefusals, AWatchMadeAfterTheRefusalsDealtWithSeesNone) {
  const uint64_t since = picture_refusals_here();
  refuse("Page 2 too large");
  const refusal_watch after;  // made between the refusal and the mark
  picture_refusals_dealt_with(since, "Page 2 of 2: too large");
  EXPECT_FALSE(after.refused()) << "a refusal that was never made after the watch";
  EXPECT_EQ(picture_refusal_text(), "Page 2 of 2: too large");
  refuse("Page 3 too large");
  EXPECT_TRUE(after.refused());
}

TEST_F(PictureRefusals, AWatchMadeBeforeSeesOnlyTheRefusalsNothingDealtWith) {
  const refusal_watch before;
  const uint64_t since = picture_refusals_here();
  refuse("Page 2 too large");
  refuse("Page 3 too large");
  EXPECT_TRUE(before.refused());
  picture_refusals_dealt_with(since, "Pages 2 and 3");
  EXPECT_FALSE(before.refused());
  // A refusal after the mark counts, for every watch made before it.
  const refusal_watch between;
  refuse("Picture too large");
  EXPECT_TRUE(before.refused());
  EXPECT_TRUE(between.refused());
}

// Marks that overlap, nest or leave a gap: the count goes on, and a refusal in the gap
// still counts.
TEST_F(PictureRefusals, MarksThatNestOrLeaveAGapCountWhatTheyLeave) {
  const refusal_watch watch;
  const uint64_t outer = picture_refusals_here();
  refuse("a");
  const uint64_t inner = picture_refusals_here();
  refuse("b");
  picture_refusals_dealt_with(inner, "b left out");
  EXPECT_TRUE(watch.refused()) << "refusal a was dealt with by nobody";
  picture_refusals_dealt_with(outer, "a and b left out");
  EXPECT_FALSE(watch.refused());
  EXPECT_EQ(picture_refusals_here(), outer + 2) << "the count never goes back";
  const uint64_t gap = picture_refusals_here();
  refuse("c");
  const uint64_t later = picture_refusals_here();
  refuse("d");
  picture_refusals_dealt_with(later, "d left out");
  EXPECT_TRUE(watch.refused()) << "refusal c lies between two marks";
  picture_refusals_dealt_with(gap, "c and d left out");
  EXPECT_FALSE(watch.refused());
}

int io_error() { return EIO; }
double no_budget_every_line_aged() {
  line_store_set_generation(filemobj_generation() + filemobj_min_generation() + 10);
  return -1e15;
}

class RefusedLineReason : public raster_test::ImageLoadTest {
 protected:
  void TearDown() override {
    line_store_set_budget_probe(nullptr);
    line_store_set_budget_interval(0);
    line_store_set_write_fault(nullptr);
    swap_retry_writes();
    image_op_forget_refusal();
    set_gblerr(0);
    ImageLoadTest::TearDown();
  }

  // A line of a picture refused on this thread: back from swap, it needs room that the
  // swap cannot make. Writes are allowed again afterwards, as when the disk has room.
  void refuse_a_line() {
    bitmap_t* b = pattern_image(25, 30, 1, 2);
    ASSERT_NE(b, nullptr);
    bitmap_swap_out_line(b, 10);
    ASSERT_FALSE(bitmap_line_loaded(b, 10));
    const uint64_t before = filemobj_refusals_here();
    line_store_set_write_fault(io_error);
    line_store_set_budget_probe(no_budget_every_line_aged);
    line_store_set_budget_interval(1);
    EXPECT_EQ(image_line(b, 10, 0), nullptr);
    line_store_set_budget_probe(nullptr);
    line_store_set_budget_interval(0);
    line_store_set_write_fault(nullptr);
    set_gblerr(0);
    ASSERT_EQ(filemobj_refusals_here(), before + 1);
    swap_retry_writes();
  }
};

// The checks of the next picture (a page, a frame) forget the refusal text of the one
// before, not the reason of the line just refused: the work that met it fails with
// the disk's words, not with none.
TEST_F(RefusedLineReason, StaysThroughTheChecksOfANextPicture) {
  refuse_a_line();
  ASSERT_EQ(raster_check_picture(10, 10, 1), 0);
  const std::string why = image_op_refusal();
  EXPECT_NE(why.find("Swap files cannot be written in "), std::string::npos) << why;
  EXPECT_NE(why.find(": input/output error on the disk"), std::string::npos) << why;
  image_op_forget_refusal();
  EXPECT_EQ(std::string(image_op_refusal()), "");
}

// Every reader stops at the first line the line store refuses (the swap cannot be
// written and memory is used up), with the store's code and reason: no line after it is
// asked for, so no other refusal is made, and the load fails naming the disk.
TEST_F(RefusedLineReason, EveryReaderStopsAtTheFirstRefusedLine) {
  const struct {
    const char* folder;
    const char* extension;
    int code;
  } formats[] = {
      {"bmp", ".bmp", 19}, {"gif", ".gif", 2},  {"jpeg", ".jpg", 1}, {"pcx", ".pcx", 12}, {"png", ".png", 4},
      {"sgi", ".sgi", 43}, {"sun", ".sun", 13}, {"tga", ".tga", 14}, {"xpm", ".xpm", 5},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.folder);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(std::string(TM_FIXTURE_DIR) + "/raster/" + f.folder))
      if (e.path().extension() == f.extension) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    int met = 0;
    for (const std::string& path : files) {
      SCOPED_TRACE(path);
      int rc = -1;
      bitmap_t* ample = load(image_file(path, f.code), &rc);
      const bool usable = rc == 0 && ample && ample->height >= 8;
      set_gblerr(0);
      if (!usable) continue;  // a damaged fixture, or too few lines to meet a refusal
      image_op_forget_refusal();
      const uint64_t before = filemobj_refusals_here();
      swap_retry_writes();
      line_store_set_write_fault(io_error);
      line_store_set_budget_probe(no_budget_every_line_aged);
      line_store_set_budget_interval(1);
      bitmap_t* tight = load(image_file(path, f.code), &rc);
      line_store_set_budget_probe(nullptr);
      line_store_set_budget_interval(0);
      line_store_set_write_fault(nullptr);
      const std::string why = image_op_refusal();
      swap_retry_writes();
      set_gblerr(0);
      image_op_forget_refusal();
      if (rc == 0) continue;  // every line stayed in memory
      ++met;
      EXPECT_EQ(tight, nullptr);
      EXPECT_EQ(rc, ERR_MEMORY);
      EXPECT_EQ(filemobj_refusals_here(), before + 1) << "lines asked for after the first refused";
      EXPECT_NE(why.find("Swap files cannot be written in "), std::string::npos) << why;
    }
    EXPECT_GT(met, 0) << "no decode met a refused line";
  }
}

// A TIFF page read on demand whose strip the disk no longer gives whole (the file cut
// short under the open page, as a failing disk reads) fails its decode as a read does,
// not as bad data.
TEST_F(RefusedLineReason, ATiffStripTheDiskCannotReadFailsAsARead) {
  const std::string path = tm_test::fresh_dir("tiff-cut") + "strips.tif";
  std::filesystem::copy_file(std::string(TM_FIXTURE_DIR) + "/raster/tiff/cp_rgb_packbits_mm.tif", path);
  int rc = -1;
  bitmap_t* b = load(image_file(path, 3), &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_NE(b, nullptr);
  ASSERT_GE(b->height, 2);
  std::filesystem::resize_file(path, 200);
  int status = 0;
  EXPECT_EQ(image_load(nullptr, nullptr, b, b->height - 1, &status, 0), ERR_FILE_ACCESS);
  set_gblerr(0);
}

}  // namespace
