// image_line: the one way the rest of the system reads a line of an image. A line not
// in memory comes back from swap; in embedded mode (no swap of our own) or for a store
// whose lines are never written to swap, the image is decoded again first, its file
// joining the list of reopened files that the redraw pass closes when it ends.
//
// Lines are read on any thread (the redraw pass, tasks, the user-interface thread), so
// the list is kept under its own lock. The reader's entries are per thread: closing the
// list closes the calling thread's entries of those files; a task that reopened one
// closes it with every other file at its end.
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/config.h"
#include "core/error.h"
#include "core/line_store.h"
#include "core/line_store_record.h"
#include "core/line_store_state.h"
#include "core/obj_list.h"
#include "core/reader.h"
#include "map/bitmap_record.h"
#include "map/quadtree.h"
#include "raster/image_load.h"
#include "raster/image_load_internal.h"
#include "raster/raster_refusal.h"

namespace {

std::mutex g_reopened_lock;  // the list and its contents
std::atomic<container_t*> g_reopened{nullptr};

bool line_resident(filemobj_t* store, int64_t line) {
  ls_detail::guard g;
  return line < store->line_count && store->lines[line] != nullptr;
}

bool line_never_swapped(filemobj_t* store, int64_t line) {
  ls_detail::guard g;
  return line < store->line_count && store->states[line] == kLineDiscardable;
}

void note_reopened(obj_t* file) {
  if (!file) return;
  std::lock_guard<std::mutex> g(g_reopened_lock);
  container_t* list = g_reopened.load(std::memory_order_relaxed);
  if (!list) {
    obj_list_new(&list);
    g_reopened.store(list, std::memory_order_release);
  }
  if (list && !id_list_get(list, file->id, static_cast<obj_t**>(nullptr)))
    obj_add_to_id_list(list, file);
}

int decode_again(bitmap_t* image, int line) {
  note_reopened(image->file);
  int status = 0;
  return image_load(nullptr, nullptr, image, line, &status, 0);
}

}  // namespace

bool image_yield_requested() {
  const image_load_hooks& own = get_image_load_hooks();
  if (own.yield_requested) return own.yield_requested() != 0;
  const visible_hooks& h = visible_get_hooks();
  return h.work_pending && h.work_pending() != 0;
}

namespace {

// A line that a second decode cannot give (the file changed or is damaged there) reads
// as zeros, as the first decode leaves a line it cannot read: one attempt, not one per
// reading.
line_hold zero_line(filemobj_t* store, int line) {
  line_hold held(store, line, 0);
  if (held) std::memset(held.bytes(), 0, size_t(filemobj_line_size(store)));
  return held;
}

}  // namespace

// The line held: resident, back from swap, or decoded again. A line decoded again may be
// evicted by the decode's own allocations before it is held (a strip or tile row larger
// than what the budget keeps of the store's last lines): the store then keeps its lines
// in swap from now on, as a turn does for its source, and the line is decoded once
// more, into swap. Dropped again, each line would cost a decode of its whole strip, at
// every reading of every line of it (a display of the image would hardly end).
line_hold image_line_hold(bitmap_t* image, int line) {
  if (!image || line < 0 || line >= image->height) return {};
  filemobj_t* store = image->lines;
  if (!store) return {};
  constexpr int kDecodeAttempts = 2;
  for (int attempt = 0; attempt < kDecodeAttempts; ++attempt) {
    if (attempt > 0) filemobj_keep_in_swap(store);
    if (!line_resident(store, line) && (is_embedded() || line_never_swapped(store, line))) {
      // While the swap cannot be written and memory is full, a decode could keep none of
      // its lines: the line cannot be had (gblerr 1), at no cost.
      if (filemobj_refuse_line(filemobj_line_size(store))) return line_hold{};
      const refusal_watch watch;
      const int result = decode_again(image, line);
      set_gblerr(0);
      const bool gone = !line_resident(store, line);
      // Lines refused to the decode are not lines the file lacks: no zeros stand for them.
      if (gone && watch.refused()) return set_gblerr(ERR_MEMORY), line_hold{};
      if (result != 0 && gone) return zero_line(store, line);
    }
    const refusal_watch fetch;
    line_hold held(store, line, 1);
    if (held) return held;
    // A line the store refused is not a line the file lacks: zeros written over it now
    // would stay once the store gives lines again (a saved line would lose its bytes).
    if (fetch.refused()) return set_gblerr(ERR_MEMORY), line_hold{};
  }
  return zero_line(store, line);
}

uint8_t* image_line(bitmap_t* image, int line, int plane) {
  if (!image || plane < 0 || plane >= image->planes) return nullptr;
  line_hold held = image_line_hold(image, line);
  uint8_t* bytes = held.bytes();
  return bytes ? bytes + int64_t(image->width) * plane : nullptr;
}

line_hold image_overview_hold(bitmap_t* image, int row) {
  if (!image || !image->overview || row < 0 || row >= image->tiles_down) return {};
  if (line_resident(image->overview, row))
    if (line_hold held(image->overview, row, 1); held) return held;
  // A row that could not be built cannot be had: read now, it would be zeros.
  if (!overview_build_row(image, row)) return {};
  return line_hold(image->overview, row, 1);
}

line_hold image_line_or_overview_hold(bitmap_t* image, int line, int overview, int* gave_way) {
  if (gave_way) *gave_way = 0;
  if (!image) return {};
  filemobj_t* store = overview ? image->overview : image->lines;
  const int rows = overview ? image->tiles_down : image->height;
  if (!store || line < 0 || line >= rows) return {};
  if (line_resident(store, line))
    if (line_hold held(store, line, 1); held) return held;
  if (image_yield_requested()) {
    if (gave_way) *gave_way = 1;
    return {};
  }
  return overview ? image_overview_hold(image, line) : image_line_hold(image, line);
}

uint8_t* image_line_or_overview(bitmap_t* image, int line, int overview) {
  line_hold held = image_line_or_overview_hold(image, line, overview);
  return held.bytes();
}

container_t* image_reopened_files() { return g_reopened.load(std::memory_order_acquire); }

void image_close_reopened_files() {
  std::vector<obj_t*> files;
  {
    std::lock_guard<std::mutex> g(g_reopened_lock);
    container_t* list = g_reopened.load(std::memory_order_relaxed);
    if (!list) return;
    const int n = obj_list_count(list);
    for (int i = 0; i < n; ++i) files.push_back(obj_list_get(list, i, static_cast<obj_t**>(nullptr)));
    obj_list_clear(list);
  }
  for (obj_t* f : files) rd_close_file(f);
}

void image_reopened_reset() {
  std::lock_guard<std::mutex> g(g_reopened_lock);
  g_reopened.store(nullptr, std::memory_order_release);
}

void image_reopened_free() {
  std::lock_guard<std::mutex> g(g_reopened_lock);
  container_t* list = g_reopened.exchange(nullptr);
  free_obj(&list);
}
