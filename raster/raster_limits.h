// Size checks shared by the image decoders, made before any pixel store is created.
//
// A header can announce any width and height; the line store then needs a table entry
// per row and each row is one block of memory. A decoder asks here before alloc_bitmap,
// so that a hostile size is refused at once instead of being allocated: rows too many
// for the line table under the memory ceiling ("MAXMEM"), one row larger than a share of
// the ceiling, or more pixel bytes in all than the swap is allowed to take. The ceiling,
// not the budget left now: the line store makes room by sending other lines to swap.
// A decoder whose lines go to swap also asks whether the disk can take what the ceiling
// cannot (raster_check_picture).
#pragma once
#include <cstdint>

// Bytes of line-store bookkeeping counted per row of an image.
constexpr int64_t kRasterRowOverhead = 64;

// 0 when an image of width x height pixels of `planes` bytes may be allocated; else
// gblerr 1 (not enough memory) and 1. Width and height must already be at least 1.
int raster_check_size(int64_t width, int64_t height, int planes);
// The check of a decoder about to fill a store whose lines go to swap (store mode 2):
// raster_check_size, then the disk. A picture larger than the memory ceiling must go to
// swap in part; when it would not fit there either (with the margin kept free), it is
// refused before anything is written, and image_op_refusal says why ("Picture too
// large: X needed on disk, Y free"). `more_bytes` is what else the decode keeps in
// line stores that swap (a JPEG's coefficients, the pages of the same file read before
// this one), counted with the picture against the ceiling and the disk. Nothing is asked
// of the disk for bytes within the ceiling, nor in embedded mode (no swap of our own).
// Writes to swap, stopped by an earlier failure, are tried again for the new picture.
int raster_check_picture(int64_t width, int64_t height, int planes, double more_bytes = 0.0);

// The largest total of pixel bytes an image may have (default 16 GiB: lines beyond
// the budget live in swap). Fuzz harnesses lower it; 0 restores the default.
void raster_set_max_image_bytes(int64_t bytes);
int64_t raster_max_image_bytes();

