// Resampling of an image into another system (image_transform_to): every output pixel
// takes the source pixel under the inverse transform of its place (nearest neighbour).
//
// The inverse transforms are the work (a projection's inverse per pixel): they are made
// for a band of rows at a time, the rows shared out between the processors
// (loop_share.h), each pixel alone, so the result does not depend on how many helped.
// The caller's thread then fills the band's rows from the source, whose lines are held
// while they are read (source_lines.h) and kept in swap when the budget cannot hold them,
// and writes each row whole: no output line is filled beforehand, so a large output is
// written to swap once. Under a low budget each finished row goes to swap at once. A
// line that cannot be had (the swap could not be written) fails the resampling: no
// picture with a hole in it is made.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "core/error.h"
#include "core/line_store.h"
#include "core/loop_share.h"
#include "geodesy/xform.h"
#include "map/bitmap_record.h"
#include "raster/raster_ops.h"
#include "raster/raster_ops_internal.h"
#include "raster/source_lines.h"

namespace {

constexpr int kProgressEvery = 100;
// Rows whose source places are made together: enough to share out, little to keep.
constexpr int kBandRows = 32;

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

// The source pixel of each output pixel of a band of rows: column and line, -1 where
// the inverse falls outside the source.
struct band_places {
  int first = 0, rows = 0;
  std::vector<int32_t> xs, ys;
};

void place_row(const resample& s, band_places& b, int i) {
  const int w = s.source->width, h = s.source->height;
  const int width = s.out->width;
  const double y = s.world.ymin + (b.first + i) * s.sy;
  int32_t* xs = b.xs.data() + size_t(i) * size_t(width);
  int32_t* ys = b.ys.data() + size_t(i) * size_t(width);
  for (int c = 0; c < width; ++c) {
    double px = s.world.xmin + c * s.sx, py = y;
    xform_inverse_2d(s.transform, s.kind, &px, &py);
    const bool inside = px >= 0.0 && px < w && py >= 0.0 && py < h;
    xs[c] = inside ? int32_t(px) : -1;
    ys[c] = inside ? int32_t(py) : -1;
  }
}

// Row i of the band: every plane, the transparent value where no source pixel falls, a
// copied 0 written as the stand-in. False when a source line it needs cannot be had.
bool fill_row(const resample& s, const band_places& b, int i, source_lines& lines,
              std::vector<uint8_t>& row) {
  const int w = s.source->width;
  const int width = s.out->width, planes = s.out->planes;
  for (int p = 0; p < planes; ++p)
    std::memset(row.data() + size_t(p) * size_t(width), s.out->transparent[p < 3 ? p : 0],
                size_t(width));
  const int32_t* xs = b.xs.data() + size_t(i) * size_t(width);
  const int32_t* ys = b.ys.data() + size_t(i) * size_t(width);
  int held_y = -1;
  const uint8_t* line = nullptr;
  for (int c = 0; c < width; ++c) {
    if (xs[c] < 0) continue;
    if (ys[c] != held_y) {
      held_y = ys[c];
      line = lines.line(held_y);
      if (!line) return false;
    }
    for (int p = 0; p < planes; ++p) {
      const uint8_t v = line[size_t(p) * size_t(w) + size_t(xs[c])];
      row[size_t(p) * size_t(width) + size_t(c)] = v == 0 ? s.zero_as : v;
    }
  }
  return true;
}

// How the rows went: all made, the program began to close, or a line (of the source or
// the output) could not be had.
enum class rows_made { all, closing, line_missing };

rows_made resample_rows(const resample& s, const char* title) {
  bitmap_t* out = s.out;
  loop_share helpers;
  source_lines lines(s.source);
  std::vector<uint8_t> row(size_t(out->width) * size_t(out->planes));
  band_places b;
  b.xs.resize(size_t(kBandRows) * size_t(out->width));
  b.ys.resize(b.xs.size());
  for (b.first = 0; b.first < out->height; b.first += kBandRows) {
    if (app_is_closing()) return rows_made::closing;
    b.rows = std::min(kBandRows, out->height - b.first);
    helpers.run(b.rows, [&](int64_t i) { place_row(s, b, int(i)); });
    for (int i = 0; i < b.rows; ++i) {
      const int r = b.first + i;
      if (!fill_row(s, b, i, lines, row)) return rows_made::line_missing;
      uint8_t* dst = get_img_line_adr(out, r, 0);
      if (!dst) return rows_made::line_missing;
      std::memcpy(dst, row.data(), row.size());
      if (budget_low(out->width)) swap_out_line(out, r);
      if (r % kProgressEvery == 0) op_progress(title, r, out->height - 1);
    }
  }
  return rows_made::all;
}

}  // namespace

bitmap_t* image_transform_to(bitmap_t* source, obj_t* transform, int kind, bitmap_t** out) {
  if (out) *out = nullptr;
  if (!source || !transform) return nullptr;
  if (!xform_kind_valid(kind)) return set_gblerr(ERR_TRANSFORM), nullptr;
  const char* title = is_french() ? "Transformation d'image " : "Image processing ";
  op_progress(title, 0, 1);
  const int w = int(source->width * std::sqrt(2.0));
  const int h = int(source->height * std::sqrt(2.0));
  if (!output_allowed(source, w, h, image_op::reproject)) return nullptr;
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
  const rows_made made = resample_rows(s, title);
  end_budget_eviction();
  if (made != rows_made::all) {
    // A line that could not be had left its code (and the swap's failure its reason);
    // nothing is freed while an error is pending.
    const int code = made == rows_made::closing ? ERR_LOADING : get_gblerr() ? get_gblerr() : ERR_MEMORY;
    set_gblerr(0);
    free_obj(&result);
    set_gblerr(code);
    return nullptr;
  }
  if (out) *out = result;
  return result;
}
