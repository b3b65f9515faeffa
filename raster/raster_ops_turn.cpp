// Quarter turns of images, which read the source column-wise.
//
// When the source and its turn fit in the memory budget, the source is decoded whole
// first and the turn makes its output lines in blocks, each source line read once per
// block (turn_block.h): nothing goes to swap. Beyond the budget that would read the
// source back from swap once per block; the turn then goes through tiles instead
// (turn_tiles.h), in two passes whatever the budget. Either way the line store evicts
// by the budget meanwhile, and finished output lines go to swap when the budget runs
// low, so that images larger than memory go through.
//
// Source lines are held while they are read (source_lines.h), never looked up sample by
// sample: a lookup takes the line store's lock.
//
// A turn stops when the program begins to close (gblerr ERR_LOADING) and when a line
// cannot be had (gblerr 1 unless another code was set), within a block or a band: its
// output is freed and it returns null.
#include <algorithm>
#include <vector>

#include "core/config.h"
#include "core/error.h"
#include "map/bitmap_record.h"
#include "raster/image_load.h"
#include "raster/raster_ops.h"
#include "raster/raster_ops_internal.h"
#include "raster/source_lines.h"
#include "raster/turn_block.h"
#include "raster/turn_tiles.h"

namespace {

constexpr int kProgressEvery = 100;
constexpr char kTitle[] = "Rotation ";

// Output lines [first, last] written to swap and released.
void swap_out_lines(bitmap_t* image, int first, int last) {
  for (int j = first; j <= last; ++j) swap_out_line(image, j);
}

// Every source line read once, so that an image decoded on demand is decoded whole
// before it is read column-wise; its lines are kept (keep_source_lines). The first half
// of the progress (of twice the turned picture's height).
bool touch_source(bitmap_t* source) {
  keep_source_lines(source);
  const int w = source->width, h = source->height;
  for (int y = 0; y < h; ++y) {
    if (y % kProgressEvery == 0) {
      if (op_interrupted()) return false;
      op_progress(kTitle, int(int64_t(y) * w / h), 2 * w);
    }
    image_line(source, y, 0);
  }
  return true;
}

// The turn in blocks of output lines, every block reading every source line.
bool turn_in_blocks(bitmap_t* source, int direction, bitmap_t* turned) {
  if (!touch_source(source)) return false;
  const budget_eviction_scope eviction;
  source_lines lines(source);
  const size_t line_bytes = size_t(source->height) * size_t(source->planes);
  const int per_block = std::min(turn_block_lines(line_bytes), int(source->width));
  std::vector<uint8_t> block(size_t(per_block) * line_bytes);
  int unsaved_from = 0;
  for (int first = 0; first < source->width; first += per_block) {
    if (op_interrupted()) return false;
    const int count = std::min(per_block, source->width - first);
    for (int j = first; j < first + count; ++j)
      if (j % kProgressEvery == 0) op_progress(kTitle, source->width + j, 2 * source->width);
    if (!turn_block(lines, source, direction, first, count, block.data(), turned))
      return op_stop(ERR_MEMORY);
    // The budget is read from the system: once a block, not once a line.
    if (budget_low(source->width)) {
      swap_out_lines(turned, unsaved_from, first + count - 1);
      unsaved_from = first + count;
    }
  }
  return true;
}

}  // namespace

bitmap_t* image_rotate(bitmap_t* source, int direction, bitmap_t** out) {
  if (out) *out = nullptr;
  if (!source) return nullptr;
  // Beyond the budget the tiles go to swap too: the source's size once more.
  const bool tiles = turn_needs_tiles(source);
  const double tile_bytes = tiles ? double(source->width) * double(source->height) * double(source->planes) : 0.0;
  if (!output_allowed(source, source->height, source->width, image_op::turn, tile_bytes)) return nullptr;
  bitmap_t* turned = new_image_like(source, source->height, source->width);
  if (!turned) return nullptr;
  const bool made = tiles ? turn_through_tiles(source, direction, turned)
                          : turn_in_blocks(source, direction, turned);
  if (!made || get_gblerr() != 0) return op_failed(&turned);
  if (out) *out = turned;
  return turned;
}
