// Refusals of the raster layer (raster_refusal.h) and the text image_op_refusal gives.
#include "raster/raster_refusal.h"

#include <algorithm>
#include <cstdio>

#include "core/config.h"
#include "core/error.h"
#include "core/line_store.h"
#include "core/tracelog.h"
#include "raster/raster_ops.h"

namespace {

// Room kept free on the swap files' disk beyond what a picture may write there.
constexpr double kDiskMarginBytes = double(int64_t(256) << 20);
constexpr double kDiskMarginShare = 0.05;

thread_local std::string t_refusal;
thread_local std::string t_swap_failure;
thread_local uint64_t t_refusals = 0;

// "6.2 GB" / "6,2 Go", or megabytes below a gigabyte.
std::string size_text(double bytes) {
  const bool fr = is_french();
  const double gb = bytes / double(int64_t(1) << 30);
  char text[64];
  if (gb >= 1.0)
    std::snprintf(text, sizeof text, "%.1f %s", gb, fr ? "Go" : "GB");
  else
    std::snprintf(text, sizeof text, "%.0f %s", bytes / double(1 << 20), fr ? "Mo" : "MB");
  std::string out = text;
  if (fr)
    for (char& c : out)
      if (c == '.') c = ',';
  return out;
}

}  // namespace

bool refuse_picture(const std::string& why, int code) {
  ++t_refusals;
  t_refusal = why;
  log_error_line(why.c_str());
  set_gblerr(code);
  return false;
}

void forget_picture_refusal() {
  t_refusal.clear();
  filemobj_forget_refusal_reason();
}

uint64_t picture_refusals_here() { return t_refusals; }

void picture_refusals_dealt_with(uint64_t since, const std::string& note) {
  if (since < t_refusals) t_refusals = since;
  t_refusal = note;
}

std::string picture_refusal_text() { return t_refusal; }

refusal_watch::refusal_watch() : lines_(filemobj_refusals_here()), pictures_(t_refusals) {}

bool refusal_watch::refused() const {
  return filemobj_refusals_here() != lines_ || t_refusals != pictures_;
}

std::string swap_disk_shortfall(double bytes) {
  const int64_t free_bytes = swap_free_bytes();
  const double needed = bytes + std::max(kDiskMarginBytes, bytes * kDiskMarginShare);
  if (free_bytes < 0 || double(free_bytes) >= needed) return "";
  const bool fr = is_french();
  return size_text(needed) + (fr ? " necessaires sur le disque, " : " needed on disk, ") +
         size_text(double(free_bytes)) + (fr ? " libres" : " free");
}

// A picture whose lines could not be had because the swap could not be written says so.
const char* image_op_refusal() {
  if (!t_refusal.empty()) return t_refusal.c_str();
  t_swap_failure = swap_write_failure();
  // Writes re-armed meanwhile (the store whose write failed was freed with the work that
  // failed): the reason of the thread's last refused line.
  if (t_swap_failure.empty()) t_swap_failure = filemobj_refusal_reason();
  return t_swap_failure.c_str();
}

void image_op_forget_refusal() { forget_picture_refusal(); }
