// Shared by the files of the raster operations.
#pragma once
#include <cstdint>

struct bitmap_t;
struct filemobj_t;

// The progress of an operation: its title, then done/total and the percentage, with the
// bar at done/total.
void op_progress(const char* title, int done, int total);
// The memory budget as the operations read it (the test probe, else get_mem_budget).
double raster_ops_budget();
// A new image with the source's header and stores of width x height (mode 2); null
// with gblerr set (1 for the stores) when it cannot be made.
bitmap_t* new_image_like(const bitmap_t* source, int width, int height);
// The source's lines kept in swap from now on (filemobj_keep_in_swap): a store that
// drops them would lose them again while an operation reads them column-wise.
void keep_source_lines(bitmap_t* source);
// The operation that makes a new image, as its refusal names it.
enum class image_op { turn, copy, mirror, reproject };
// Whether the source and an image of width x height made from it fit in the memory
// budget together (always in embedded mode): nothing then goes to swap.
bool fits_in_budget(const bitmap_t* source, int width, int height);
// Whether an image of width x height may be made from `source` by a turn, a copy, a
// mirror or a resampling; when not, gblerr is set and image_op_refusal says why,
// naming the operation: a source read on demand through an outside library (it has no
// lines of its own to read, and its size is that of a whole mosaic), or an output (with
// the source's lines, which the operation keeps in swap, and `scratch_bytes` it writes
// there for itself: a turn's tiles) that would not fit in memory nor on the disk of the
// swap files, with a margin.
bool output_allowed(const bitmap_t* source, int width, int height, image_op op,
                    double scratch_bytes = 0.0);
// Every source line read once through image_line, so that an image decoded on demand
// is decoded whole before it is read column-wise; its lines are kept (keep_source_lines).
void touch_all_lines(bitmap_t* source);
// Budget eviction for the length of an operation (never in embedded mode).
void begin_budget_eviction();
void end_budget_eviction();
// Budget eviction for the length of a scope, however the operation leaves it.
struct budget_eviction_scope {
  budget_eviction_scope() { begin_budget_eviction(); }
  ~budget_eviction_scope() { end_budget_eviction(); }
  budget_eviction_scope(const budget_eviction_scope&) = delete;
  budget_eviction_scope& operator=(const budget_eviction_scope&) = delete;
};
// An operation that cannot go on: gblerr becomes `code` unless an error is set already
// (a line the line store refused sets 1). False.
bool op_stop(int code);
// Whether an operation must stop now: the program is closing (gblerr ERR_LOADING), or an
// error is set (a line the line store refused, which a reader may have fetched again).
bool op_interrupted();
// An operation that failed: what it made is freed (free_obj does nothing while an error
// is set), and gblerr is left as it was, or 1 when nothing set it. Null.
bitmap_t* op_failed(bitmap_t** made);
// The same for a store of its own.
void free_store_keeping_error(filemobj_t** store);
// True when the budget is below 30 bytes per pixel of a line of `width` plus 10000
// (never in embedded mode).
bool budget_low(int width);
// Writes line `line` of the image to swap alone when it is not there yet and releases it.
void swap_out_line(bitmap_t* image, int line);

// Resampling (raster_resample_zero.cpp): true when a copied 0 of the source is matched by
// colour, the source being one plane of palette indices without a transparent value.
bool resample_zero_by_colour(const bitmap_t* source);
// The plane-0 sample values a picture holds.
struct palette_use {
  bool used[256];
};
// Every source line read once, as touch_all_lines does, gathering the values it holds.
palette_use touch_all_lines_used(bitmap_t* source);
// The sample the output writes for a copied 0 of the source: 0 when the source has a
// transparent value, else for palette indices an entry of exactly entry 0's colour
// (which may give that colour to an entry of `out`'s tables that `use` leaves free, or
// to a new one past the source's entries with `out`'s depth grown), else 1.
uint8_t resample_zero_stand_in(const bitmap_t* source, const palette_use& use, bitmap_t* out);
