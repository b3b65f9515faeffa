// Quarter turns of images, which read the source column-wise: the source is decoded
// whole first, the line store evicts by the memory budget meanwhile, and finished output
// lines go to swap when the budget runs low, so that images larger than memory go
// through.
//
// Source lines are held while they are read (source_lines.h), never looked up sample by
// sample: a lookup takes the line store's lock. A turn makes its output lines in blocks,
// each source line read once per block (turn_block.h).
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

namespace {

constexpr int kProgressEvery = 100;

// Output lines [first, last] written to swap and released.
void swap_out_lines(bitmap_t* image, int first, int last) {
  for (int j = first; j <= last; ++j) swap_out_line(image, j);
}

}  // namespace

bitmap_t* image_rotate(bitmap_t* source, int direction, bitmap_t** out) {
  if (out) *out = nullptr;
  if (!source) return nullptr;
  if (!output_allowed(source, source->height, source->width, image_op::turn)) return nullptr;
  bitmap_t* turned = new_image_like(source, source->height, source->width);
  if (!turned) return nullptr;
  touch_all_lines(source);
  begin_budget_eviction();
  source_lines lines(source);
  const size_t line_bytes = size_t(source->height) * size_t(source->planes);
  const int per_block = std::min(turn_block_lines(line_bytes), int(source->width));
  std::vector<uint8_t> block(size_t(per_block) * line_bytes);
  int unsaved_from = 0;
  for (int first = 0; first < source->width; first += per_block) {
    const int count = std::min(per_block, source->width - first);
    for (int j = first; j < first + count; ++j)
      if (j % kProgressEvery == 0) op_progress("Rotation ", j, source->width);
    turn_block(lines, source, direction, first, count, block.data(), turned);
    // The budget is read from the system: once a block, not once a line.
    if (budget_low(source->width)) {
      swap_out_lines(turned, unsaved_from, first + count - 1);
      unsaved_from = first + count;
    }
  }
  end_budget_eviction();
  if (out) *out = turned;
  return turned;
}
