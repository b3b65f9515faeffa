// Size checks of the image decoders (raster_limits.h).
#include "raster/raster_limits.h"

#include <atomic>

#include "core/error.h"
#include "core/memory.h"

namespace {

constexpr int64_t kDefaultMaxImageBytes = int64_t(16) << 30;
int64_t g_max_image_bytes = kDefaultMaxImageBytes;

std::atomic<raster_limits_budget_fn> g_budget_probe{nullptr};

int64_t budget_bytes() {
  const raster_limits_budget_fn probe = g_budget_probe.load(std::memory_order_acquire);
  const double b = probe ? probe() : compute_mem_budget();
  if (!(b > 0)) return 0;
  return b >= 9e18 ? INT64_MAX : int64_t(b);
}

thread_local const raster_known_size* t_known = nullptr;

bool known_here(int64_t width, int64_t height, int planes) {
  for (const raster_known_size* k = t_known; k; k = k->outer())
    if (k->names(width, height, planes)) return true;
  return false;
}

}  // namespace

raster_known_size::raster_known_size(int64_t width, int64_t height, int planes)
    : width_(width), height_(height), planes_(planes), outer_(t_known) {
  t_known = this;
}

raster_known_size::~raster_known_size() { t_known = outer_; }

void raster_set_limits_budget_probe(raster_limits_budget_fn fn) {
  g_budget_probe.store(fn, std::memory_order_release);
}

void raster_set_max_image_bytes(int64_t bytes) {
  g_max_image_bytes = bytes > 0 ? bytes : kDefaultMaxImageBytes;
}

int64_t raster_max_image_bytes() { return g_max_image_bytes; }

int raster_check_size(int64_t width, int64_t height, int planes) {
  if (width < 1 || height < 1 || planes < 1) return set_gblerr(ERR_MEMORY), 1;
  if (known_here(width, height, planes)) {
    const int64_t row = width * planes;
    if (row <= INT32_MAX && row * height <= g_max_image_bytes) return 0;
    set_gblerr(ERR_MEMORY);
    return 1;
  }
  const int64_t budget = budget_bytes();
  // Each factor is below 2^31, so the products fit in 64 bits.
  const int64_t row = width * planes;
  const bool fits = row <= INT32_MAX && row <= budget / 8 &&
                    height * kRasterRowOverhead <= budget / 4 &&
                    row * height <= g_max_image_bytes;
  if (fits) return 0;
  set_gblerr(ERR_MEMORY);
  return 1;
}
