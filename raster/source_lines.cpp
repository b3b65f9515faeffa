// Source line addresses kept across the reads of a raster operation (source_lines.h).
#include "raster/source_lines.h"

#include "core/line_store.h"
#include "map/bitmap_record.h"
#include "raster/image_load.h"

source_lines::source_lines(bitmap_t* image)
    : image_(image), kept_(image && image->height > 0 ? size_t(image->height) : 0) {}

const uint8_t* source_lines::line(int y) {
  if (y < 0 || size_t(y) >= kept_.size()) return nullptr;
  kept& k = kept_[size_t(y)];
  const uint64_t released = filemobj_released_lines();
  if (k.address && k.released == released) return k.address;
  k.address = image_line(image_, y, 0);
  k.released = released;
  return k.address;
}
