// The table of positions, half-sizes, rotations and file depths of images, and the mean
// pixel size word.
#include "raster/image_place.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "geodesy/xform.h"
#include "map/bitmap_record.h"
#include "map/gps_classes.h"

namespace {

// One entry per image in the table. A file depth with 0 bits means none was set, and
// image_file_depth then reads the record's own fields.
struct place_entry {
  position_t* position = nullptr;
  double half_size = 0.0;
  int rotation = 0;
  image_depth file_depth{0, 0};  // bits 0: none kept
};

// The load task writes, the redraw and the dialogs read: one lock for the table.
std::mutex g_lock;
// The table is keyed by the record's address. Only the setters create an entry, through
// operator[], and the getters answer defaults for an image that has none.
std::unordered_map<const bitmap_t*, place_entry>& table() {
  static std::unordered_map<const bitmap_t*, place_entry> t;
  return t;
}

// The mean pixel size lives in the record's loader_words2 field as the bytes of a double. It is
// copied in and out with memcpy, so the field's declared type does not matter.
char* pixel_size_word(bitmap_t* image) {
  return reinterpret_cast<char*>(image) + offsetof(bitmap_t, loader_words2);
}

// The image-to-world steps the image readers make (an offset-and-scale step with its
// origin, or a model matrix) belong to the image; the georeference's own free routine
// frees only unit steps.
void free_reader_step(georef_t* g) {
  if (g && g->transfo &&
      (g->transfo->cls == CLS_XFORM_OFFSET_SCALE || g->transfo->cls == CLS_XFORM_AFFINE3D)) {
    // The step is taken off the georeference before it is freed, so the georeference never points
    // at a freed step.
    obj_t* step = g->transfo;
    g->transfo = nullptr;
    xform_free_step(step->cls == CLS_XFORM_OFFSET_SCALE ? XK_OFFSET_SCALE : XK_AFFINE3D, &step);
  }
}

}  // namespace

position_t* image_position(const bitmap_t* image) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = table().find(image);
  return it == table().end() ? nullptr : it->second.position;
}

void image_set_position(bitmap_t* image, position_t* position) {
  if (!image) return;
  position_t* old = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    place_entry& e = table()[image];
    // Setting the position already held frees nothing. Otherwise the table owns the new position,
    // and the old one is freed after the lock is released.
    old = e.position == position ? nullptr : e.position;
    e.position = position;
  }
  free_obj(&old);
}

double image_half_size(const bitmap_t* image) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = table().find(image);
  return it == table().end() ? 0.0 : it->second.half_size;
}

void image_set_half_size(bitmap_t* image, double half_size) {
  if (!image) return;
  std::lock_guard<std::mutex> hold(g_lock);
  table()[image].half_size = half_size;
}

int image_rotation(const bitmap_t* image) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = table().find(image);
  return it == table().end() ? 0 : it->second.rotation;
}

void image_set_rotation(bitmap_t* image, int code) {
  if (!image) return;
  std::lock_guard<std::mutex> hold(g_lock);
  table()[image].rotation = code;
}

image_depth image_file_depth(const bitmap_t* image) {
  if (!image) return {0, 0};
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = table().find(image);
    if (it != table().end() && it->second.file_depth.bits_per_sample > 0) return it->second.file_depth;
  }
  // With no kept depth, an 8-bit RGB record answers {8, 3} from its own bits_per_sample and
  // samples_per_pixel.
  return {int{image->bits_per_sample}, int{image->samples_per_pixel}};
}

void image_set_file_depth(bitmap_t* image, image_depth depth) {
  if (!image) return;
  std::lock_guard<std::mutex> hold(g_lock);
  table()[image].file_depth = depth;
}

double image_mean_pixel_size(const bitmap_t* image) {
  if (!image) return 0.0;
  double v = 0.0;
  std::memcpy(&v, pixel_size_word(const_cast<bitmap_t*>(image)), sizeof v);
  return v;
}

void image_set_mean_pixel_size(bitmap_t* image, double size) {
  if (image) std::memcpy(pixel_size_word(image), &size, sizeof size);
}

// Removes the entry and frees its position outside the lock, then frees the reader's step of the
// georeference. The georeference itself is left on the record.
void image_place_forget(bitmap_t* image) {
  if (!image) return;
  position_t* position = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = table().find(image);
    if (it != table().end()) {
      position = it->second.position;
      table().erase(it);
    }
  }
  free_obj(&position);
  free_reader_step(image->georef);
}

void image_free_georef(bitmap_t* image) {
  georef_t* g = image ? image->georef : nullptr;
  if (!g) return;
  // The field is cleared first, so the record no longer refers to the georeference once it is
  // freed.
  image->georef = nullptr;
  free_reader_step(g);
  free_obj(&g);
}

void image_place_reset() {
  // Empties the table without freeing any position it held.
  std::lock_guard<std::mutex> hold(g_lock);
  table().clear();
}
