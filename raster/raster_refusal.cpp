// Refusals of the raster layer (raster_refusal.h) and the text image_op_refusal gives.
#include "raster/raster_refusal.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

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
// Refusals made on the thread, numbered from 1; the count only grows.
thread_local uint64_t t_refusals = 0;
// The numbers of the refusals dealt with, as ranges (from, to] in ascending order, none
// touching another. A watch counts the refusals made since it was made that no range
// holds: marking some as dealt with never makes another look new.
thread_local std::vector<std::pair<uint64_t, uint64_t>> t_dealt;

// Refusals numbered in (from, to] that no range of t_dealt holds.
uint64_t refusals_not_dealt_with(uint64_t from, uint64_t to) {
  uint64_t count = to > from ? to - from : 0;
  for (const auto& [a, b] : t_dealt) {
    const uint64_t lo = std::max(a, from), hi = std::min(b, to);
    if (hi > lo) count -= hi - lo;
  }
  return count;
}

// Marks (from, to] as dealt with, merged with the ranges it meets.
void mark_dealt_with(uint64_t from, uint64_t to) {
  if (to <= from) return;
  std::vector<std::pair<uint64_t, uint64_t>> merged;
  merged.reserve(t_dealt.size() + 1);
  bool placed = false;
  for (const auto& r : t_dealt) {
    if (r.second < from) {
      merged.push_back(r);
    } else if (r.first > to) {
      if (!placed) merged.emplace_back(from, to), placed = true;
      merged.push_back(r);
    } else {
      from = std::min(from, r.first);
      to = std::max(to, r.second);
    }
  }
  if (!placed) merged.emplace_back(from, to);
  t_dealt.swap(merged);
}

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

void forget_picture_refusal() { t_refusal.clear(); }

void keep_refusal_reason() {
  if (t_refusal.empty() && filemobj_refusal_reason().empty()) t_refusal = swap_write_failure();
}

uint64_t picture_refusals_here() { return t_refusals; }

void picture_refusals_dealt_with(uint64_t since, const std::string& note) {
  mark_dealt_with(since, t_refusals);
  t_refusal = note;
}

std::string picture_refusal_text() { return t_refusal; }

refusal_watch::refusal_watch() : lines_(filemobj_refusals_here()), pictures_(t_refusals) {}

bool refusal_watch::refused() const {
  return filemobj_refusals_here() != lines_ || refusals_not_dealt_with(pictures_, t_refusals) > 0;
}

std::string swap_disk_shortfall(double bytes) {
  const int64_t free_bytes = swap_free_bytes();
  const double needed = bytes + std::max(kDiskMarginBytes, bytes * kDiskMarginShare);
  if (free_bytes < 0 || double(free_bytes) >= needed) return "";
  const bool fr = is_french();
  return size_text(needed) + (fr ? " necessaires sur le disque, " : " needed on disk, ") +
         size_text(double(free_bytes)) + (fr ? " libres" : " free");
}

// A picture whose lines could not be had because the swap could not be written says so:
// the reason of the thread's last refused line, which stays once writes are re-armed
// (the store whose write failed was freed with the work that failed); else the swap's
// failure as it stands.
const char* image_op_refusal() {
  if (!t_refusal.empty()) return t_refusal.c_str();
  t_swap_failure = filemobj_refusal_reason();
  if (t_swap_failure.empty()) t_swap_failure = swap_write_failure();
  return t_swap_failure.c_str();
}

void image_op_forget_refusal() {
  t_refusal.clear();
  filemobj_forget_refusal_reason();
}
