// What a resampled image writes for a copied source sample 0 when 0 has become its
// transparent value (the source declared none, so the output's uncovered pixels are 0).
//
// For three planes of colour, and for one plane of grey levels (identity tables), the
// sample 1 stands in for 0: a shade no eye tells from it. For one plane shown through a
// palette, 0 and 1 are indices and entry 1 may be any colour, so the stand-in is an entry
// of exactly entry 0's colour, in this order:
//   - another entry that has that colour already;
//   - an entry the picture does not use, anywhere among those its depth indexes, which
//     takes the colour;
//   - a new entry of that colour just past those entries, the output's depth growing to
//     index it (1, 2 or 3 bits to 4, up to 7 bits to 8): the resampled picture stores
//     one byte a pixel whatever its depth. The depth it had before is kept beside the
//     record as its file's (image_place.h), for the texts that describe the file.
// Only a picture that uses all 256 entries, none of them of that colour, falls back to
// the entry nearest to it (squared RGB distance, first on ties). New colours go into the
// output's tables only; the source keeps its own.
#include <algorithm>
#include <cstdint>

#include "core/error.h"
#include "core/line_store.h"
#include "map/bitmap_record.h"
#include "raster/image_load.h"
#include "raster/image_place.h"
#include "raster/raster_ops_internal.h"
#include "raster/raster_refusal.h"

namespace {

constexpr int kEntries = 256;
// Larger than any squared RGB distance, to start the search for the nearest entry.
constexpr int kFarAway = 524288;

bool identity_tables(const bitmap_t* b) {
  for (int i = 0; i < kEntries; ++i)
    if (b->lut_r[i] != i || b->lut_g[i] != i || b->lut_b[i] != i) return false;
  return true;
}

// Bits per pixel of a one-plane picture (a planar PCX counts every plane), within 1..8;
// a depth a reader did not give counts as 8.
int pixel_depth(const bitmap_t* b) {
  const int64_t bits = int64_t(b->bits_per_sample) * std::max<int64_t>(1, b->samples_per_pixel);
  return bits < 1 ? 8 : int(std::min<int64_t>(bits, 8));
}

// Entries the picture holds: those its depth indexes, and every index it uses (a reader
// may use one past its depth, as the GIF reader uses white added past its table for the
// screen a frame leaves uncovered).
int palette_room(const bitmap_t* b, const palette_use& use) {
  int highest = 0;
  for (int i = kEntries - 1; i > 0; --i)
    if (use.used[i]) {
      highest = i;
      break;
    }
  return std::min(kEntries, std::max(1 << pixel_depth(b), highest + 1));
}

int squared_distance(const bitmap_t* b, int i, int j) {
  const int dr = b->lut_r[i] - b->lut_r[j], dg = b->lut_g[i] - b->lut_g[j],
            db = b->lut_b[i] - b->lut_b[j];
  return dr * dr + dg * dg + db * db;
}

int exact_entry(const bitmap_t* b, int room) {
  for (int i = 1; i < room; ++i)
    if (squared_distance(b, i, 0) == 0) return i;
  return 0;
}

int unused_entry(const palette_use& use, int room) {
  for (int i = 1; i < room; ++i)
    if (!use.used[i]) return i;
  return 0;
}

int nearest_entry(const bitmap_t* b) {
  int best = kFarAway, nearest = 1;
  for (int i = 1; i < kEntries; ++i) {
    const int d = squared_distance(b, i, 0);
    if (d < best) best = d, nearest = i;
  }
  return nearest;
}

// Entry `at` of the output's tables takes entry 0's colour.
uint8_t take_entry(bitmap_t* out, int at) {
  out->lut_r[at] = out->lut_r[0];
  out->lut_g[at] = out->lut_g[0];
  out->lut_b[at] = out->lut_b[0];
  return uint8_t(at);
}

// The output's depth grown to index entry `at`, past the source's entries: 4 bits when
// they fit, else 8. The output is one plane of indices, however its source was stored.
// The output has the source's header, and carries a depth the source keeps from its
// file: that one, else the depth before growing, stays the file's.
void grow_depth(bitmap_t* out, int at) {
  image_set_file_depth(out, image_file_depth(out));
  out->bits_per_sample = at < 16 ? 4 : 8;
  out->samples_per_pixel = 1;
}

}  // namespace

bool resample_zero_by_colour(const bitmap_t* source) {
  return !source->has_transparent && source->planes == 1 && !identity_tables(source);
}

palette_use touch_all_lines_used(bitmap_t* source) {
  keep_source_lines(source);
  palette_use use{};
  int distinct = 0;
  const refusal_watch watch;
  for (int y = 0; y < source->height; ++y) {
    const uint8_t* line = image_line(source, y, 0);
    // A line that cannot be had fails the resampling when it reads it: no use going on.
    if (!line && (get_gblerr() != 0 || watch.refused())) break;
    if (!line || distinct == kEntries) continue;
    for (int x = 0; x < source->width; ++x) use.used[line[x]] = true;
    distinct = int(std::count(use.used, use.used + kEntries, true));
  }
  return use;
}

uint8_t resample_zero_stand_in(const bitmap_t* source, const palette_use& use, bitmap_t* out) {
  if (source->has_transparent) return 0;
  if (!resample_zero_by_colour(source)) return 1;
  const int room = palette_room(source, use);
  if (const int same = exact_entry(source, room)) return uint8_t(same);
  if (const int free = unused_entry(use, room)) return take_entry(out, free);
  if (room < kEntries) {
    grow_depth(out, room);
    return take_entry(out, room);
  }
  return uint8_t(nearest_entry(source));
}
