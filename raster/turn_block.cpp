// The kernel of a quarter turn (turn_block.h).
//
// Each source line is read once per block: its samples of the block's columns go across
// the block's turned lines. Eight source lines go together: the eight samples of one
// column lie side by side in the turned line, and make one 8-byte store. The eight
// addresses are used together: the source lines reader keeps at least its last
// kMinSourceWindow lines held, so none of the eight can be freed meanwhile (a tile's
// band is held whole by its caller). A tile is the same work on a band of source lines:
// its turned lines are only as long as the band is high.
#include "raster/turn_block.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/line_store.h"
#include "map/bitmap_record.h"
#include "raster/source_lines.h"

namespace {

constexpr size_t kBlockBytes = size_t(256) << 10;
constexpr int kBlockLinesMin = 8;
constexpr int kBlockLinesMax = 256;
constexpr int kTile = 8;  // source lines turned together: one 8-byte store per column
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
static_assert(kTile <= kMinSourceWindow, "the eight lines of a tile are held together");

struct turn_shape {
  int w, h, planes;  // h: the source lines read (the picture's height, or a band's)
  size_t out_line;   // bytes of a turned line in the block: h x planes
  int column;        // source column of the block's first turned line
  int count;         // turned lines in the block
};

// One source line y across the block's turned lines.
template <bool Anticlockwise>
void one_line(const turn_shape& t, const uint8_t* line, int y, uint8_t* block) {
  const size_t k = size_t(Anticlockwise ? y : t.h - 1 - y);
  for (int p = 0; p < t.planes; ++p) {
    uint8_t* to = block + size_t(p) * size_t(t.h) + k;
    const uint8_t* from = line + size_t(p) * size_t(t.w) + t.column;
    for (int b = 0; b < t.count; ++b) to[size_t(b) * t.out_line] = from[Anticlockwise ? -b : b];
  }
}

// Source lines y0 .. y0+7 across the block's turned lines: in a turned line their
// samples follow one another in line order (counter-clockwise) or the other way round.
// Made within its caller's loop (a block and a tile each call it), where the shifts
// are worked out once: called apart, it cost a tenth more of a turn's time.
template <bool Anticlockwise>
[[gnu::always_inline]] inline void eight_lines(const turn_shape& t, const uint8_t* const* lines, int y0,
                                               uint8_t* block) {
  const size_t k = size_t(Anticlockwise ? y0 : t.h - kTile - y0);
  int shift[kTile];
  for (int i = 0; i < kTile; ++i) {
    const int at = Anticlockwise ? i : kTile - 1 - i;  // byte of the store
    shift[i] = 8 * (kLittleEndian ? at : kTile - 1 - at);
  }
  // The block's columns are read left to right: counter-clockwise, the last turned
  // line first.
  const int leftmost = Anticlockwise ? t.column - (t.count - 1) : t.column;
  for (int p = 0; p < t.planes; ++p) {
    const uint8_t* from[kTile];
    for (int i = 0; i < kTile; ++i) from[i] = lines[i] + size_t(p) * size_t(t.w) + leftmost;
    uint8_t* to = block + size_t(p) * size_t(t.h) + k;
    for (int x = 0; x < t.count; ++x) {
      uint64_t word = 0;
      for (int i = 0; i < kTile; ++i) word |= uint64_t(from[i][x]) << shift[i];
      const int b = Anticlockwise ? t.count - 1 - x : x;
      std::memcpy(to + size_t(b) * t.out_line, &word, sizeof word);
    }
  }
}

// Every source line 0 .. h-1 of the shape, read through `line_at(y)`, across the block;
// false as soon as a line comes back null.
template <bool Anticlockwise, class Lines>
bool fill_block(Lines&& line_at, const turn_shape& t, uint8_t* block) {
  int y = 0;
  for (; y + kTile <= t.h; y += kTile) {
    const uint8_t* tile[kTile];
    for (int i = 0; i < kTile; ++i)
      if (!(tile[i] = line_at(y + i))) return false;
    eight_lines<Anticlockwise>(t, tile, y, block);
  }
  for (; y < t.h; ++y) {
    const uint8_t* line = line_at(y);
    if (!line) return false;
    one_line<Anticlockwise>(t, line, y, block);
  }
  return true;
}

template <class Lines>
bool fill(Lines&& line_at, const turn_shape& t, bool anticlockwise, uint8_t* block) {
  return anticlockwise ? fill_block<true>(line_at, t, block) : fill_block<false>(line_at, t, block);
}

}  // namespace

int turn_block_lines(size_t line_bytes) {
  const size_t n = kBlockBytes / std::max<size_t>(line_bytes, 1);
  return int(std::clamp<size_t>(n, kBlockLinesMin, kBlockLinesMax));
}

bool turn_block(source_lines& lines, const bitmap_t* source, int direction, int first,
                int count, uint8_t* block, bitmap_t* out) {
  const bool anticlockwise = direction == 1;
  const turn_shape t{source->width,
                     source->height,
                     source->planes,
                     size_t(source->height) * size_t(source->planes),
                     anticlockwise ? source->width - 1 - first : first,
                     count};
  if (!fill([&](int y) { return lines.line(y); }, t, anticlockwise, block)) return false;
  for (int b = 0; b < count; ++b) {
    uint8_t* dst = get_img_line_adr(out, first + b, 0);
    if (!dst) return false;
    std::memcpy(dst, block + size_t(b) * t.out_line, t.out_line);
  }
  return true;
}

void turn_tile(const uint8_t* const* band, int rows, const bitmap_t* source, int direction,
               int first, int count, uint8_t* tile) {
  const bool anticlockwise = direction == 1;
  const turn_shape t{source->width,
                     rows,
                     source->planes,
                     size_t(rows) * size_t(source->planes),
                     anticlockwise ? source->width - 1 - first : first,
                     count};
  fill([&](int y) { return band[y]; }, t, anticlockwise, tile);
}
