// Source lines held across the reads of a raster operation (source_lines.h).
#include "raster/source_lines.h"

#include <algorithm>

#include "map/bitmap_record.h"
#include "raster/image_load.h"
#include "raster/raster_ops_internal.h"

namespace {

constexpr double kWindowShareOfBudget = 0.25;
constexpr double kWindowBytesMax = double(int64_t(256) << 20);

}  // namespace

// Budget bytes are a quarter of raster_ops_budget, at most 256 MiB, divided by width × planes. A
// budget of 400 MiB gives 100 MiB; a line of 10000 × 3 bytes then gives 3495 lines, cut to the
// height. A budget of 0 gives 16 lines, or the height when it is lower.
int source_window_lines(const bitmap_t* image) {
  if (!image || image->height < 1) return 0;
  const double budget = raster_ops_budget();
  const double bytes = std::min(kWindowBytesMax, std::max(0.0, budget * kWindowShareOfBudget));
  const double line = double(image->width) * double(std::max(1, int(image->planes)));
  const double lines = line > 0 ? bytes / line : 0.0;
  const int window = lines >= double(image->height) ? image->height : std::max(kMinSourceWindow, int(lines));
  return std::min(window, int(image->height));
}

source_lines::source_lines(bitmap_t* image, int window)
    : image_(image), window_(window > 0 ? window : source_window_lines(image)) {
  // A null image or a height below 1 gives empty tables, so line() returns null for every y.
  const size_t n = image && image->height > 0 ? size_t(image->height) : 0;
  held_.resize(n);
  newer_.assign(n, -1);
  older_.assign(n, -1);
  // A null image makes the window 0; this keeps at least one line held.
  if (window_ < 1) window_ = 1;
}

// Joins y's neighbours to each other and moves an end of the list when y was at it.
void source_lines::unlink(int y) {
  const int n = newer_[size_t(y)], o = older_[size_t(y)];
  if (n >= 0) older_[size_t(n)] = o; else newest_ = o;
  if (o >= 0) newer_[size_t(o)] = n; else oldest_ = n;
  newer_[size_t(y)] = older_[size_t(y)] = -1;
}

void source_lines::to_front(int y) {
  older_[size_t(y)] = newest_;
  newer_[size_t(y)] = -1;
  if (newest_ >= 0) newer_[size_t(newest_)] = y;
  newest_ = y;
  if (oldest_ < 0) oldest_ = y;
}

void source_lines::let_go_oldest() {
  const int y = oldest_;
  if (y < 0) return;
  unlink(y);
  held_[size_t(y)].reset();
  --count_;
}

const uint8_t* source_lines::line(int y) {
  if (y < 0 || size_t(y) >= held_.size()) return nullptr;
  line_hold& h = held_[size_t(y)];
  if (h) {
    if (newest_ != y) {
      unlink(y);
      to_front(y);
    }
    return h.bytes();
  }
  // The new hold is taken before the oldest line is let go, so a refused line costs no held line.
  line_hold fresh = image_line_hold(image_, y);
  if (!fresh) return nullptr;
  if (count_ >= window_) let_go_oldest();
  h = std::move(fresh);
  to_front(y);
  ++count_;
  return h.bytes();
}
