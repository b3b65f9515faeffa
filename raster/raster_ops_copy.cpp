// Copies of an image, its vertical mirror, and the composition of two frames.
//
// A copy or a mirror is refused, as a turn is, when it would fit neither in memory nor
// on the swap files' disk, in words that name it; it stops when the program begins to close (gblerr
// ERR_LOADING) and when a line cannot be had (gblerr 1 unless another code was set), its
// output freed. Each reads every source line once, in order.
#include <algorithm>
#include <cstring>

#include "core/error.h"
#include "core/line_store.h"
#include "map/bitmap_record.h"
#include "raster/image_load.h"
#include "raster/raster_ops.h"
#include "raster/raster_ops_internal.h"

namespace {

// Lines of the source read ahead of a mirrored copy, from the bottom up.
constexpr int kFlipBatch = 100;

// Every plane of source line `from` into output line `to`; false when either cannot be
// had. The source line is held while the output line is fetched, which may evict others.
bool copy_line(bitmap_t* source, int from, bitmap_t* out, int to) {
  const line_hold src = image_line_hold(source, from);
  if (!src) return false;
  uint8_t* dst = get_img_line_adr(out, to, 0);
  if (!dst) return false;
  std::memcpy(dst, src.bytes(), size_t(source->width) * size_t(source->planes));
  return true;
}

// A new image of the source's size made by `op`, or null (refused, or its stores not
// made).
bitmap_t* same_size_image(bitmap_t* source, image_op op) {
  if (!output_allowed(source, source->width, source->height, op)) return nullptr;
  return new_image_like(source, source->width, source->height);
}

}  // namespace

bitmap_t* image_copy(bitmap_t* source, bitmap_t** out) {
  if (out) *out = nullptr;
  if (!source) return nullptr;
  bitmap_t* copy = same_size_image(source, image_op::copy);
  if (!copy) return nullptr;
  for (int y = 0; y < source->height; ++y)
    if (op_interrupted() || !copy_line(source, y, copy, y)) return op_failed(&copy);
  if (get_gblerr() != 0) return op_failed(&copy);
  if (out) *out = copy;
  return copy;
}

bitmap_t* image_flip_vertical(bitmap_t* source, bitmap_t** out) {
  if (out) *out = nullptr;
  if (!source) return nullptr;
  bitmap_t* flipped = same_size_image(source, image_op::mirror);
  if (!flipped) return nullptr;
  const int h = source->height;
  for (int y = 0; y < h; ++y) {
    if (op_interrupted()) return op_failed(&flipped);
    if (y % kFlipBatch == 0) {
      const int last = std::max(h - kFlipBatch - y, 0);
      for (int s = h - 1 - y; s >= last; --s) image_line(source, s, 0);
    }
    if (!copy_line(source, h - 1 - y, flipped, y)) return op_failed(&flipped);
    swap_out_line(flipped, y);
  }
  if (get_gblerr() != 0) return op_failed(&flipped);
  if (out) *out = flipped;
  return flipped;
}

void image_combine(bitmap_t* base, bitmap_t* overlay, bitmap_t* destination) {
  if (!base || !overlay || !destination || destination->height < 1) return;
  const int w = destination->width;
  const int h = destination->height;
  if (base->width < w || base->height < h || overlay->width < w || overlay->height < h) return;
  const uint8_t key = overlay->transparent[0];
  filemobj_t* lines = destination->lines;
  for (int y = h - 1; y >= 0; --y) {
    // Each held while the others are fetched. The destination is written: fetched for
    // writing, so that a swapped line is saved again.
    const line_hold over = image_line_hold(overlay, y);
    const line_hold under = image_line_hold(base, y);
    const line_hold dst(lines, y, 0);
    if (!over || !under || !dst) {
      op_stop(ERR_MEMORY);
      return;
    }
    const uint8_t* o = over.bytes();
    const uint8_t* u = under.bytes();
    uint8_t* d = dst.bytes();
    for (int x = 0; x < w; ++x)
      if (o[x] == key) d[x] = u[x];
  }
}
