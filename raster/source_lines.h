// The source lines a raster operation reads over and over (a quarter turn reads every
// line once per block of output lines, resampling reads scattered points): each line is
// held (image_line_hold) when first read and kept held while it is among the `window`
// lines read last, so that reading a kept line costs no lookup and no lock.
//
// A held line is never evicted nor released, whatever other lines this or any other
// thread brings in (the display's redraw, a decode): an address given here stays valid
// as long as its line is among the last `window` distinct lines asked for. Held lines
// count in memory against the budget, so the window is sized from it
// (source_window_lines) and never below kMinSourceWindow lines, which is what callers
// may rely on: the addresses of the last kMinSourceWindow distinct lines read.
#pragma once
#include <cstdint>
#include <vector>

#include "core/line_store.h"

struct bitmap_t;

constexpr int kMinSourceWindow = 16;

// Lines of the image to keep held at once: a quarter of the memory budget's worth (at
// most 256 MiB), at least kMinSourceWindow, at most the image's height.
int source_window_lines(const bitmap_t* image);

class source_lines {
 public:
  // `window` 0: source_window_lines.
  explicit source_lines(bitmap_t* image, int window = 0);
  // Line y of the image, every plane (plane p starts p x width bytes into it), or null
  // when the image cannot give it.
  const uint8_t* line(int y);

 private:
  void to_front(int y);
  void unlink(int y);
  void let_go_oldest();

  bitmap_t* image_;
  int window_;
  int count_ = 0;  // lines held
  // The held lines, most recently read first: a list through `newer_`/`older_` (-1 ends).
  std::vector<line_hold> held_;
  std::vector<int> newer_, older_;
  int newest_ = -1, oldest_ = -1;
};
