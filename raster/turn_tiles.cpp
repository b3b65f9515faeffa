// Quarter turns through tiles (turn_tiles.h).
//
// Tile (c, r) is the piece of turned lines block c that source band r gives: line
// c x bands + r of the tile store, so that the second pass reads its tiles in the order
// they lie in the swap files. Every line is held while it is read or written (another
// thread's eviction never frees it meanwhile); a band's lines are held together, since
// the kernel reads eight of them at once.
#include "raster/turn_tiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/error.h"
#include "core/line_store.h"
#include "core/record_pool.h"
#include "map/bitmap_record.h"
#include "raster/image_load.h"
#include "raster/raster_ops_internal.h"
#include "raster/turn_block.h"

namespace {

constexpr double kShareOfBudget = 0.25;
constexpr double kWorkBytesMin = double(1 << 20);
constexpr double kWorkBytesMax = double(64 << 20);
// The kernel turns eight source lines together, and a block of 8 turned lines is the
// smallest of a turn in blocks.
constexpr int kLinesMin = 8;
constexpr char kTitle[] = "Rotation ";

struct tiling {
  int w, h, planes;
  int band_rows;    // source lines a band
  int block_lines;  // turned lines a block
  int bands, blocks;

  int rows_of(int r) const { return std::min(band_rows, h - r * band_rows); }
  int lines_of(int c) const { return std::min(block_lines, w - c * block_lines); }
  int64_t tile(int c, int r) const { return int64_t(c) * bands + r; }
  size_t tile_bytes() const { return size_t(block_lines) * size_t(band_rows) * size_t(planes); }
};

// `bytes` of lines of `line` bytes each, within [kLinesMin, most] (at most `most`).
int lines_in(double bytes, double line, int most) {
  const double n = std::min(double(most), bytes / std::max(line, 1.0));
  return std::clamp(int(n), std::min(kLinesMin, most), most);
}

// `size` cut into parts of at most `most`, as even as can be: (parts, part size). A tile
// line is read back whole, so the last band and block are not left much shorter than
// the others.
std::pair<int, int> even_parts(int size, int most) {
  const int parts = (size + most - 1) / most;
  return {parts, (size + parts - 1) / parts};
}

// Band rows and block lines cut down so that a tile holds at most `samples` samples a
// plane: both to the square's side when both exceed it, else the longer one alone;
// never below kLinesMin (or the picture's side).
void fit_tile(int* band_most, int* block_most, double samples, int h, int w) {
  if (double(*band_most) * double(*block_most) <= samples) return;
  const int side = int(std::sqrt(samples));
  if (*band_most > side && *block_most > side) {
    *band_most = side;
    *block_most = side;
  } else if (*band_most > side) {
    *band_most = int(samples / double(*block_most));
  } else {
    *block_most = int(samples / double(*band_most));
  }
  *band_most = std::clamp(*band_most, std::min(kLinesMin, h), h);
  *block_most = std::clamp(*block_most, std::min(kLinesMin, w), w);
}

// A tile is one line of the tile store, kept within the sizes the line pool takes
// (record_pool.h): cut from the pool's large-page blocks, each tile's slot is reused by
// the next one. A larger tile would be a heap block of its own, and in a program that
// keeps its freed memory (keep_freed_memory, which stops the allocator from adapting
// its threshold for mapping large blocks) every tile written or read back was mapped,
// faulted in page by page and unmapped: four times the processor time of the same turn
// with smaller tiles. The tiles' size follows what the budget leaves, which depends on
// what the view read before the turn.
tiling tiling_for(const bitmap_t* source) {
  const double work = std::clamp(raster_ops_budget() * kShareOfBudget, kWorkBytesMin, kWorkBytesMax);
  tiling t{source->width, source->height, source->planes, 0, 0, 0, 0};
  int band_most = lines_in(work, double(t.w) * t.planes, t.h);
  int block_most = lines_in(work, double(t.h) * t.planes, t.w);
  fit_tile(&band_most, &block_most, double(kPooledLineMax) / std::max(1, t.planes), t.h, t.w);
  std::tie(t.bands, t.band_rows) = even_parts(t.h, band_most);
  std::tie(t.blocks, t.block_lines) = even_parts(t.w, block_most);
  return t;
}

// The progress of the two passes: `done` of twice the turned picture's height.
void progress(const tiling& t, int64_t done) { op_progress(kTitle, int(done), 2 * t.w); }

// First pass: each band of source lines held whole, cut into its tiles.
bool cut_tiles(bitmap_t* source, int direction, const tiling& t, filemobj_t* tiles) {
  std::vector<line_hold> held(size_t(t.band_rows));
  std::vector<const uint8_t*> band(size_t(t.band_rows));
  for (int r = 0; r < t.bands; ++r) {
    const int y0 = r * t.band_rows, rows = t.rows_of(r);
    for (int i = 0; i < rows; ++i) {
      if (op_interrupted()) return false;
      held[size_t(i)] = image_line_hold(source, y0 + i);
      if (!(band[size_t(i)] = held[size_t(i)].bytes())) return op_stop(ERR_MEMORY);
    }
    for (int c = 0; c < t.blocks; ++c) {
      if (op_interrupted()) return false;
      const line_hold tile(tiles, t.tile(c, r), 0);
      if (!tile) return op_stop(ERR_MEMORY);
      turn_tile(band.data(), rows, source, direction, c * t.block_lines, t.lines_of(c), tile.bytes());
    }
    for (line_hold& line : held) line.reset();
    progress(t, int64_t(y0 + rows) * t.w / t.h);
  }
  return true;
}

// The tile's pieces into the block's turned lines: in each, from sample y0 of its band
// (counter-clockwise), or from the band's place seen from the bottom (clockwise).
void place_tile(const tiling& t, int direction, int r, const uint8_t* tile,
                const std::vector<line_hold>& lines, int count) {
  const int rows = t.rows_of(r), y0 = r * t.band_rows;
  const size_t at = size_t(direction == 1 ? y0 : t.h - y0 - rows);
  for (int b = 0; b < count; ++b)
    for (int p = 0; p < t.planes; ++p)
      std::memcpy(lines[size_t(b)].bytes() + size_t(p) * size_t(t.h) + at,
                  tile + (size_t(b) * size_t(t.planes) + size_t(p)) * size_t(rows), size_t(rows));
}

// Second pass: each block's turned lines held and written whole from its tiles, each
// tile freed once read (never written to swap again); finished lines go to swap when
// the budget is low.
bool join_tiles(int direction, const tiling& t, filemobj_t* tiles, bitmap_t* out) {
  filemobj_t* out_lines = out->lines;
  std::vector<line_hold> lines(size_t(t.block_lines));
  for (int c = 0; c < t.blocks; ++c) {
    const int first = c * t.block_lines, count = t.lines_of(c);
    for (int b = 0; b < count; ++b) {
      if (op_interrupted()) return false;
      lines[size_t(b)] = line_hold(out_lines, first + b, 0);
      if (!lines[size_t(b)]) return op_stop(ERR_MEMORY);
    }
    for (int r = 0; r < t.bands; ++r) {
      if (op_interrupted()) return false;
      {
        const line_hold tile(tiles, t.tile(c, r), 1);
        if (!tile) return op_stop(ERR_MEMORY);
        place_tile(t, direction, r, tile.bytes(), lines, count);
      }
      filemobj_release_line(tiles, t.tile(c, r));
    }
    for (line_hold& line : lines) line.reset();
    // The budget is read from the system: once a block, not once a line.
    if (budget_low(t.w))
      for (int b = 0; b < count; ++b) swap_out_line(out, first + b);
    progress(t, int64_t(t.w) + first + count);
  }
  return true;
}

}  // namespace

// The budget first: asking for the temporary folder makes it, and a turn that fits in
// memory leaves no folder behind.
bool turn_needs_tiles(const bitmap_t* source) {
  if (is_embedded() || fits_in_budget(source, source->height, source->width)) return false;
  return get_temp_dir() != nullptr;
}

bool turn_through_tiles(bitmap_t* source, int direction, bitmap_t* out) {
  const tiling t = tiling_for(source);
  progress(t, 0);
  filemobj_t* tiles = nullptr;
  if (filemobj_create(nullptr, nullptr, int64_t(t.bands) * t.blocks, int32_t(t.tile_bytes()), 0, &tiles) != 0)
    return op_stop(ERR_MEMORY);
  // Read once and in order, the source's lines are still kept in swap: in a store that
  // drops them, a line that a strip's decode brought in and the budget dropped before
  // its band came would cost that strip's decode again.
  keep_source_lines(source);
  bool made = false;
  {
    const budget_eviction_scope eviction;
    made = cut_tiles(source, direction, t, tiles) && join_tiles(direction, t, tiles, out);
  }
  free_store_keeping_error(&tiles);
  return made;
}
