// Quarter turns and resampling of images, which read the source column-wise or at
// scattered points: the source is decoded whole first, the line store evicts by the
// memory budget meanwhile, and finished output lines go to swap when the budget runs
// low, so that images larger than memory go through.
//
// Source lines are held while they are read (source_lines.h), never looked up sample by
// sample: a lookup takes the line store's lock. A turn makes its output lines in blocks,
// each source line read once per block (turn_block.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/command_hooks.h"
#include "core/config.h"
#include "core/error.h"
#include "geodesy/xform.h"
#include "map/bitmap_record.h"
#include "raster/image_load.h"
#include "raster/raster_ops.h"
#include "raster/raster_ops_internal.h"
#include "raster/source_lines.h"
#include "raster/turn_block.h"

namespace {

constexpr int kProgressEvery = 100;

void progress(const char* title, int done, int total) {
  char text[96];
  std::snprintf(text, sizeof text, "%s%d/%d", title, done, total);
  core_progress_file_position(text);
}

// Output lines [first, last] written to swap and released.
void swap_out_lines(bitmap_t* image, int first, int last) {
  for (int j = first; j <= last; ++j) swap_out_line(image, j);
}

// The output's transparent value: black when the source has none.
void set_transparent(const bitmap_t* source, bitmap_t* out) {
  if (source->has_transparent) return;
  out->transparent[0] = out->transparent[1] = out->transparent[2] = 0;
  out->has_transparent = 1;
}

struct resample {
  bitmap_t* source;
  bitmap_t* out;
  obj_t* transform;
  int kind;
  extent_t world;
  double sx, sy;
  uint8_t zero_as;  // written for a copied 0 (resample_zero_stand_in)
};

// Output row r, nearest neighbour through the inverse of the transform. The row is
// made whole (every plane, the transparent value where no source pixel falls) and
// written at once: no output line is filled beforehand, so a large output is written to
// swap once, not twice. Each source line it touches is held while the row is made
// (source_lines), every plane read through that one address.
void resample_row(const resample& s, source_lines& lines, std::vector<uint8_t>& row, int r) {
  const int w = s.source->width, h = s.source->height;
  const int width = s.out->width, planes = s.out->planes;
  const double y = s.world.ymin + r * s.sy;
  for (int p = 0; p < planes; ++p)
    std::memset(row.data() + size_t(p) * size_t(width), s.out->transparent[p < 3 ? p : 0],
                size_t(width));
  int held_y = -1;
  const uint8_t* line = nullptr;
  for (int c = 0; c < width; ++c) {
    double px = s.world.xmin + c * s.sx, py = y;
    xform_inverse_2d(s.transform, s.kind, &px, &py);
    if (!(px >= 0.0 && px < w && py >= 0.0 && py < h)) continue;
    const int xs = int(px), ys = int(py);
    if (ys != held_y) {
      line = lines.line(ys);
      held_y = ys;
    }
    for (int p = 0; p < planes; ++p) {
      const uint8_t v = line ? line[size_t(p) * size_t(w) + size_t(xs)] : 0;
      row[size_t(p) * size_t(width) + size_t(c)] = v == 0 ? s.zero_as : v;
    }
  }
  uint8_t* dst = get_img_line_adr(s.out, r, 0);
  if (dst) std::memcpy(dst, row.data(), row.size());
}

}  // namespace

bitmap_t* image_rotate(bitmap_t* source, int direction, bitmap_t** out) {
  if (out) *out = nullptr;
  if (!source) return nullptr;
  if (!output_allowed(source, source->height, source->width)) return nullptr;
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
      if (j % kProgressEvery == 0) progress("Rotation ", j, source->width);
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

bitmap_t* image_transform_to(bitmap_t* source, obj_t* transform, int kind, bitmap_t** out) {
  if (out) *out = nullptr;
  if (!source || !transform) return nullptr;
  if (!xform_kind_valid(kind)) return set_gblerr(ERR_TRANSFORM), nullptr;
  const char* title = is_french() ? "Transformation d'image " : "Image processing ";
  progress(title, 0, 1);
  const int w = int(source->width * std::sqrt(2.0));
  const int h = int(source->height * std::sqrt(2.0));
  if (!output_allowed(source, w, h)) return nullptr;
  bitmap_t* result = new_image_like(source, w, h);
  if (!result) return nullptr;
  set_transparent(source, result);
  extent_t world{0, double(source->width), 0, double(source->height), 0};
  xform_extent(transform, kind, 0, &world);
  result->extent = world;
  palette_use used{};
  if (resample_zero_by_colour(source))
    used = touch_all_lines_used(source);
  else
    touch_all_lines(source);
  const resample s{source, result, transform, kind, world,
                   (world.xmax - world.xmin) / result->width,
                   (world.ymax - world.ymin) / result->height,
                   resample_zero_stand_in(source, used, result)};
  begin_budget_eviction();
  source_lines lines(source);
  std::vector<uint8_t> row(size_t(result->width) * size_t(result->planes));
  for (int r = 0; r < result->height; ++r) {
    resample_row(s, lines, row, r);
    if (budget_low(result->width)) swap_out_line(result, r);
    if (r % kProgressEvery == 0) progress(title, r, result->height - 1);
  }
  end_budget_eviction();
  if (out) *out = result;
  return result;
}
