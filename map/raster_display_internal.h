// The block means over source rows already read, shared by the public means
// (raster_display_means.cpp) and the drawing of an image (raster_display_image.cpp),
// which reads the rows of a destination row once for all its pixels; and the rows of a
// block held while they are read.
#pragma once
#include <cstdint>

#include "core/line_store.h"
#include "map/bitmap_record.h"
#include "map/raster_display.h"

// rows[i] is a source row of a store `width` pixels wide (planar rows); which row it is
// does not matter to a mean.
struct mean_rows {
  const bitmap_t* image;
  const uint8_t* const* rows;
  int count;
  int width;
};
// Means over columns [x0, x1) (the caller limits them to 5): 0 with the truncated mean,
// 1 when every pixel was transparent or no row was given.
int rows_mean_gray(const mean_rows& r, int x0, int x1, int band, int* out);
int rows_mean_rgb(const mean_rows& r, int x0, int x1, int* out);
int rows_mean_lut(const mean_rows& r, int x0, int x1, int* out);

// The source rows of one block, each held until the block goes: fetching a row never
// frees one fetched before it. Rows that cannot be had are left out, and counted.
struct held_rows {
  line_hold holds[kMeanMaxRows];
  const uint8_t* rows[kMeanMaxRows] = {};
  int count = 0;
  int missing = 0;
};
// Holds rows y0 .. y1 - 1 (at most kMeanMaxRows of them) of the image (overview 0) or its
// overview into `out`, which must be empty; false when the reader gave way (a command
// waits), nothing then held.
bool hold_block_rows(bitmap_t* image, int overview, int y0, int y1, held_rows* out);
