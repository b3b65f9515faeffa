// The refusals of the raster layer as the work that meets them counts them: a watch sees
// the refusals made on its thread since it was made, except those that the decode which
// made them dealt with (a page left out of a file whose other pages were made whole).
// Marking refusals as dealt with never makes another look new to a watch, whenever the
// watch was made.
#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "raster/raster_refusal.h"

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

}  // namespace
