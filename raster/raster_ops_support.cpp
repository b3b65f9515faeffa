// What the raster operations share: new images, the budget rule and swap-out.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "core/command_hooks.h"
#include "core/config.h"
#include "core/error.h"
#include "core/line_store.h"
#include "core/line_store_record.h"
#include "core/memory.h"
#include "core/tracelog.h"
#include "map/bitmap_record.h"
#include "raster/image_load.h"
#include "raster/image_place.h"
#include "raster/raster_ops.h"
#include "raster/raster_ops_internal.h"
#include "raster/raster_refusal.h"

namespace {

std::atomic<raster_budget_fn> g_budget_probe{nullptr};

}  // namespace

double raster_ops_budget() {
  const raster_budget_fn probe = g_budget_probe.load(std::memory_order_acquire);
  if (probe) return probe();
  double b = 0.0;
  return *get_mem_budget(&b);
}

namespace {

double budget() { return raster_ops_budget(); }

bool read_on_demand(const bitmap_t* source) {
  return source->format == kDecoderEcw || source->format == kDecoderSid || !source->lines;
}

}  // namespace

namespace {

// The bytes of the source and of an image of width x height made from it.
double source_and_output_bytes(const bitmap_t* source, int width, int height) {
  const double planes = double(source->planes);
  return double(width) * double(height) * planes +
         double(source->width) * double(source->height) * planes;
}

}  // namespace

bool fits_in_budget(const bitmap_t* source, int width, int height) {
  return is_embedded() || source_and_output_bytes(source, width, height) < budget();
}

namespace {

// The words of a refusal, each naming its operation: a picture its library reads on
// demand, and one too large for memory and the disk (followed by the shortfall).
struct refusal_words {
  const char* on_demand[2];  // English, French
  const char* too_large[2];
};

const refusal_words& words_of(image_op op) {
  static const refusal_words turn{
      {"Picture read on demand by its library: it cannot be turned",
       "Image lue a la demande par sa bibliotheque : elle ne peut pas etre tournee"},
      {"Picture too large to turn: ", "Image trop grande pour etre tournee : "}};
  static const refusal_words copy{
      {"Picture read on demand by its library: it cannot be copied",
       "Image lue a la demande par sa bibliotheque : elle ne peut pas etre copiee"},
      {"Picture too large to copy: ", "Image trop grande pour etre copiee : "}};
  static const refusal_words mirror{
      {"Picture read on demand by its library: it cannot be mirrored",
       "Image lue a la demande par sa bibliotheque : elle ne peut pas etre retournee en miroir"},
      {"Picture too large to mirror: ", "Image trop grande pour etre retournee en miroir : "}};
  static const refusal_words reproject{
      {"Picture read on demand by its library: it cannot be resampled into another system",
       "Image lue a la demande par sa bibliotheque : elle ne peut pas etre reechantillonnee dans un "
       "autre systeme"},
      {"Picture too large to re-project: ", "Image trop grande pour etre reprojetee : "}};
  switch (op) {
    case image_op::copy: return copy;
    case image_op::mirror: return mirror;
    case image_op::reproject: return reproject;
    case image_op::turn: break;
  }
  return turn;
}

}  // namespace

// What may go to swap: the output's lines, and the source's, which the operation keeps
// in swap when the budget cannot hold them. Nothing is asked of the disk while both fit
// in the budget, so a picture that fits in memory is made as before however full the
// disk; an unknown free space does not refuse either. Writes to swap, stopped by an
// earlier failure, are tried again for the new picture. An operation starts with no
// refusal of its own: the reason of a line refused to earlier work is forgotten with it.
bool output_allowed(const bitmap_t* source, int width, int height, image_op op, double scratch_bytes) {
  image_op_forget_refusal();
  swap_retry_writes();
  const int lang = is_french() ? 1 : 0;
  const refusal_words& words = words_of(op);
  if (read_on_demand(source)) return refuse_picture(words.on_demand[lang], ERR_DISPLAY);
  if (fits_in_budget(source, width, height)) return true;
  const std::string shortfall = swap_disk_shortfall(source_and_output_bytes(source, width, height) + scratch_bytes);
  if (shortfall.empty()) return true;
  return refuse_picture(words.too_large[lang] + shortfall, ERR_MEMORY);
}

void op_progress(const char* title, int done, int total) {
  char text[96];
  std::snprintf(text, sizeof text, "%s%d/%d", title, done, total);
  // The operation's own steps: it reads no reader file, whose position would stay 0.
  core_progress_image(text, done, total);
}

void raster_ops_set_budget_probe(raster_budget_fn fn) {
  g_budget_probe.store(fn, std::memory_order_release);
}

// Nothing is freed while an error is pending: the half-made image goes first, then the
// error is set again.
bitmap_t* new_image_like(const bitmap_t* source, int width, int height) {
  bitmap_t* out = nullptr;
  if (!bitmap_clone_header(source, &out) || get_gblerr() != 0) {
    const int code = get_gblerr();
    set_gblerr(0);
    free_obj(&out);
    set_gblerr(code);
    return nullptr;
  }
  if (alloc_bitmap(out, width, height, source->planes, 2) != 0) {
    set_gblerr(0);
    free_obj(&out);
    set_gblerr(ERR_MEMORY);
    return nullptr;
  }
  // A depth the source keeps from its file, its own having grown, stays the copy's too.
  const image_depth file = image_file_depth(source);
  if (file.bits_per_sample != source->bits_per_sample || file.samples_per_pixel != source->samples_per_pixel)
    image_set_file_depth(out, file);
  return out;
}

// A store that drops its lines (a page decoded on demand) would drop them again under
// the budget while the operation reads them column-wise, and each would be decoded
// again, strip by strip, at every turn: from now on they go to swap and come back as
// they are.
void keep_source_lines(bitmap_t* source) {
  if (source->lines) filemobj_keep_in_swap(source->lines);
}

void touch_all_lines(bitmap_t* source) {
  keep_source_lines(source);
  const refusal_watch watch;
  for (int y = 0; y < source->height; ++y) {
    // A line that cannot be had fails the operation when it reads it: no use going on.
    if (!image_line(source, y, 0) && (get_gblerr() != 0 || watch.refused())) return;
  }
}

void begin_budget_eviction() {
  if (!is_embedded()) filemobj_set_budget_eviction(1);
}

void end_budget_eviction() {
  if (!is_embedded()) filemobj_set_budget_eviction(0);
}

bool budget_low(int width) {
  if (is_embedded()) return false;
  return budget() < kSwapOutBytesPerPixel * width + kSwapOutSlack;
}

void swap_out_line(bitmap_t* image, int line) { bitmap_swap_out_line(image, line); }

bool op_stop(int code) {
  if (get_gblerr() == 0) set_gblerr(code);
  return false;
}

bool op_interrupted() {
  if (app_is_closing()) return !op_stop(ERR_LOADING);
  return get_gblerr() != 0;
}

bitmap_t* op_failed(bitmap_t** made) {
  const int code = get_gblerr() != 0 ? get_gblerr() : ERR_MEMORY;
  set_gblerr(0);
  free_obj(made);
  set_gblerr(code);
  return nullptr;
}

void free_store_keeping_error(filemobj_t** store) {
  const int code = get_gblerr();
  set_gblerr(0);
  free_obj(store);
  set_gblerr(code);
}
