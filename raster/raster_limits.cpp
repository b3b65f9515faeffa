// Size checks of the image decoders (raster_limits.h).
#include "raster/raster_limits.h"

#include <algorithm>

#include "core/config.h"
#include "core/error.h"
#include "core/line_store.h"
#include "raster/raster_refusal.h"

namespace {

constexpr int64_t kDefaultMaxImageBytes = int64_t(16) << 30;
int64_t g_max_image_bytes = kDefaultMaxImageBytes;

// The memory ceiling ("MAXMEM"): what the process may ever hold in memory. Not what is
// left of it now: lines of other images go to swap to make room, so that a picture is
// no less possible when the budget happens to be used up.
int64_t ceiling_bytes() {
  const double b = config_maxmem();
  if (!(b > 0)) return 0;
  return b >= 9e18 ? INT64_MAX : int64_t(b);
}

}  // namespace

void raster_set_max_image_bytes(int64_t bytes) {
  g_max_image_bytes = bytes > 0 ? bytes : kDefaultMaxImageBytes;
}

int64_t raster_max_image_bytes() { return g_max_image_bytes; }

int raster_check_size(int64_t width, int64_t height, int planes) {
  if (width < 1 || height < 1 || planes < 1) return set_gblerr(ERR_MEMORY), 1;
  const int64_t ceiling = ceiling_bytes();
  // Each factor is below 2^31, so the products fit in 64 bits.
  const int64_t row = width * planes;
  const bool fits = row <= INT32_MAX && row <= ceiling / 8 &&
                    height * kRasterRowOverhead <= ceiling / 4 &&
                    row * height <= g_max_image_bytes;
  if (fits) return 0;
  set_gblerr(ERR_MEMORY);
  return 1;
}

int raster_check_picture(int64_t width, int64_t height, int planes, double more_bytes) {
  forget_picture_refusal();
  if (raster_check_size(width, height, planes)) return 1;
  swap_retry_writes();
  const double bytes = double(width) * double(height) * double(planes) + std::max(more_bytes, 0.0);
  if (is_embedded() || bytes < double(ceiling_bytes())) return 0;
  const std::string shortfall = swap_disk_shortfall(bytes);
  if (shortfall.empty()) return 0;
  refuse_picture((is_french() ? "Image trop grande : " : "Picture too large: ") + shortfall, ERR_MEMORY);
  return 1;
}
