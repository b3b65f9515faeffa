// What a resampled image writes for a copied source sample 0 when 0 has become its
// transparent value (the source declared none, so the output's uncovered pixels are 0).
//
// For three planes of colour, and for one plane of grey levels (identity tables), the
// sample 1 stands in for 0: a shade no eye tells from it. For one plane shown through a
// palette, 0 and 1 are indices and entry 1 may be any colour, so the stand-in is an entry
// of entry 0's colour: another entry with exactly that colour; else a new entry with that
// colour just past the last index the picture uses, when the picture's depth has room
// for it; else the entry nearest to it (squared RGB distance, first on ties). A new entry
// goes into the output's tables only; the source keeps its own.
#include <algorithm>
#include <cstdint>

#include "map/bitmap_record.h"
#include "raster/raster_ops_internal.h"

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

// Entries the picture may hold: those its depth indexes, and every index it uses (a
// reader may add one past its depth, as the GIF reader adds white). A picture of two
// colours gets room for a third: its only other entry is the other colour, which the
// nearest choice would take.
int palette_room(const bitmap_t* b, int highest) {
  const int depth = pixel_depth(b);
  const int room = depth == 1 ? 4 : 1 << depth;
  return std::min(kEntries, std::max(room, highest + 1));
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

int nearest_entry(const bitmap_t* b, int room) {
  int best = kFarAway, nearest = 1;
  for (int i = 1; i < room; ++i) {
    const int d = squared_distance(b, i, 0);
    if (d < best) best = d, nearest = i;
  }
  return nearest;
}

// Entry `at` of the output's tables takes entry 0's colour; a picture of one bit per
// pixel that now holds a third entry is two bits deep.
uint8_t append_entry(bitmap_t* out, int at) {
  out->lut_r[at] = out->lut_r[0];
  out->lut_g[at] = out->lut_g[0];
  out->lut_b[at] = out->lut_b[0];
  if (at > 1 && pixel_depth(out) == 1) out->bits_per_sample = 2;
  return uint8_t(at);
}

}  // namespace

bool resample_zero_by_colour(const bitmap_t* source) {
  return !source->has_transparent && source->planes == 1 && !identity_tables(source);
}

uint8_t resample_zero_stand_in(const bitmap_t* source, int highest, bitmap_t* out) {
  if (source->has_transparent) return 0;
  if (!resample_zero_by_colour(source)) return 1;
  highest = std::max(highest, 0);  // no line read: the picture holds only 0s
  const int room = palette_room(source, highest);
  if (const int same = exact_entry(source, room)) return uint8_t(same);
  if (highest + 1 < room) return append_entry(out, highest + 1);
  return uint8_t(nearest_entry(source, room));
}
