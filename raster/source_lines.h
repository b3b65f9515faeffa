// The source lines a raster operation reads over and over (a quarter turn reads every
// line once per block of output lines, resampling reads scattered points): each line's
// address is looked up once through image_line and kept while it is safe to use.
//
// A line address from the line store stays valid only until a line block is freed:
// loading another line (of this image or any other) may evict the line under the
// memory budget, and so may swapping out an output line. Each kept address remembers
// the store's count of released lines as it stood before the lookup
// (filemobj_released_lines); once the count has moved, the address is looked up again
// before it is used. So holding many addresses at once is safe however the budget
// evicts: a later lookup that frees an earlier line is seen, never read through.
#pragma once
#include <cstdint>
#include <vector>

struct bitmap_t;

class source_lines {
 public:
  explicit source_lines(bitmap_t* image);
  // Line y of the image, every plane (plane p starts p x width bytes into it), or null
  // when the image cannot give it. Valid until the next call that may load a line.
  const uint8_t* line(int y);

 private:
  struct kept {
    const uint8_t* address = nullptr;
    uint64_t released = 0;  // the count of released lines before the lookup
  };
  bitmap_t* image_;
  std::vector<kept> kept_;
};
