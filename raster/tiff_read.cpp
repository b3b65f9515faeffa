// The TIFF reader (tiff_read.h): the directory chain, the list of pages, and the lines
// decoded at load or on demand.
//
// The chain of directories ends at a next-directory offset of 0, at a directory already
// seen (a circular chain), or after kMaxDirectories directories. Each page's record is
// a header copy of the record given, with its own reader state; the line tables of all
// pages together are held to the memory budget, so that a file of many directories
// that each claim a huge image is refused instead of allocated.
#include "raster/tiff_read.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/config.h"
#include "core/error.h"
#include "core/line_store.h"
#include "core/obj_list.h"
#include "core/reader.h"
#include "core/reader_reopen.h"
#include "map/bitmap_record.h"
#include "raster/raster_limits.h"
#include "raster/raster_ops.h"
#include "raster/raster_refusal.h"
#include "raster/tiff_state.h"
#include "raster/tiff_values.h"

namespace {

constexpr int64_t kTiffBuffer = 4096;
constexpr int kMaxDirectories = 4096;
constexpr int kDiscardedQuietly = -1;  // a reduced-resolution subfile
// Rows of all pages of one file together: bounds the line tables a chain of directories
// that each claim a huge page can make.
constexpr int64_t kMaxRowsAllPages = int64_t(1) << 23;

std::atomic<int> g_kept_files{0};

// The current file kept open for the pages decoded on demand, or null (bytes held in
// memory, or kTiffKeptFiles files already kept).
std::shared_ptr<tiff_disk_file> keep_file_open() {
  if (g_kept_files.fetch_add(1) >= kTiffKeptFiles) {
    g_kept_files.fetch_sub(1);
    return nullptr;
  }
  auto disk = std::make_shared<tiff_disk_file>();
  disk->handle = rd_reopen_disk_file(&disk->start, &disk->size);
  if (!disk->handle) {
    g_kept_files.fetch_sub(1);
    return nullptr;
  }
  return disk;
}

// The upright size of a page (sides swapped for the orientations that turn it).
void upright_size(const tiff_state* st, int64_t* w, int64_t* h) {
  const bool turn = tiff_turn_direction(st) != 0;
  *w = turn ? st->height : st->width;
  *h = turn ? st->width : st->height;
}

// 1 when every bitmap row of group g is in memory.
bool group_resident(const tiff_state* st, bitmap_t* page, int64_t g) {
  const int64_t rows = tiff_group_rows(st);
  for (int64_t r = g * rows; r < (g + 1) * rows && r < st->height; ++r)
    if (!bitmap_line_loaded(page, int(tiff_target_row(st, r)))) return false;
  return true;
}

int decode_groups(const tiff_state* st, bitmap_t* target, bool only_missing) {
  const int64_t n = tiff_group_count(st);
  tiff_workspace ws;
  for (int64_t g = 0; g < n; ++g) {
    if (only_missing && group_resident(st, target, g)) continue;
    if (int rc = tiff_decode_group(st, target, g, &ws)) return rc;
  }
  return 0;
}

// Copies every line of `from` into `to` (same size and planes). Both lines are held:
// fetching one may evict the other.
int copy_lines(bitmap_t* from, bitmap_t* to) {
  const size_t bytes = size_t(from->width) * size_t(from->planes);
  for (int y = 0; y < from->height; ++y) {
    const line_hold src(from->lines, y, 1);
    if (!src) return ERR_MEMORY;
    const line_hold dst(to->lines, y, 0);
    if (!dst) return ERR_MEMORY;
    std::memcpy(dst.bytes(), src.bytes(), bytes);
  }
  return 0;
}

// A page of orientation 5 to 8: decoded whole into a bitmap of the stored size, turned,
// and the turned lines copied into the page's own store.
int decode_turned(bitmap_t* page, const tiff_state* st) {
  bitmap_t* flat = nullptr;
  if (!bitmap_clone_header(page, &flat)) return ERR_MEMORY;
  // Not a TIFF record: should the turn find a line of it gone, decoding it again is a
  // harmless refusal rather than a new read of the file's structure.
  flat->format = 0;
  int rc = alloc_bitmap(flat, int(st->width), int(st->height), page->planes, 2) ? ERR_MEMORY : 0;
  if (rc == 0) rc = decode_groups(st, flat, false);
  bitmap_t* turned = nullptr;
  if (rc == 0 && !image_rotate(flat, tiff_turn_direction(st), &turned)) rc = ERR_MEMORY;
  if (rc == 0) rc = copy_lines(turned, page);
  // A refused turn leaves its error set, under which free_obj frees nothing.
  const int code = get_gblerr();
  set_gblerr(0);
  free_obj(&turned);
  free_obj(&flat);
  set_gblerr(code);
  return rc;
}

// The lines a call asks for, into a page that has its reader state.
int decode_lines(bitmap_t* page, const tiff_state* st, int requested_line) {
  if (requested_line == -1) return 0;
  if (!page->lines) {
    int64_t w = 0, h = 0;
    upright_size(st, &w, &h);
    const int checked = st->store_mode == 3 ? raster_check_size(w, h, page->planes)
                                            : raster_check_picture(w, h, page->planes);
    if (checked) return ERR_MEMORY;
    if (alloc_bitmap(page, int(w), int(h), page->planes, st->store_mode)) return ERR_MEMORY;
  }
  if (tiff_turn_direction(st)) return decode_turned(page, st);
  if (requested_line < 0) return decode_groups(st, page, true);
  if (requested_line >= page->height) return 0;
  const int64_t stored = tiff_target_row(st, requested_line);
  return tiff_decode_group(st, page, stored / tiff_group_rows(st));
}

struct chain {
  bitmap_t* proto;
  int order = 0;
  bool viewer = false;
  int requested_line = -1;
  int64_t rows_held = 0;     // line-table rows of the pages kept so far
  double swap_bytes = 0.0;   // bytes of the pages kept so far whose lines go to swap
};

// Whether a page's lines go to swap under the budget. A page decoded whole at load (a
// turned page, a file held in memory) keeps its lines there as every other reader's
// picture does. A page decoded on demand drops its lines and decodes their strip again,
// which needs no disk, only while a strip (or a row of tiles) is small enough for its
// lines to stay in memory while it is decoded: a larger one, once the budget is used
// up, drops its first lines before its last are written, and each line read would cost
// the whole strip again (PIL writes an uncompressed page as one strip, and an LZW page
// too when asked for large strips). Such a page keeps its decoded lines in swap, and
// asks the disk first.
bool lines_go_to_swap(const tiff_state* st, int64_t width, int planes) {
  if (st->store_mode != 3) return true;
  const int64_t rows = std::min(tiff_group_rows(st), st->height);
  return rows > filemobj_lines_spared(int32_t(std::min<int64_t>(width * planes, INT32_MAX)));
}

// The page whose directory starts at `offset`; *next gets the next directory's offset.
int read_page(chain* c, int64_t offset, bitmap_t** out, int64_t* next) {
  *out = nullptr;
  *next = 0;
  set_gblerr(0);
  if (offset + 2 > rd_size()) return ERR_BAD_FILE;
  rd_seek(offset, 0);
  bitmap_t* page = nullptr;
  if (!bitmap_clone_header(c->proto, &page)) return ERR_MEMORY;
  tiff_state* st = tiff_attach_state(page);
  if (!st) {
    free_obj(&page);
    return ERR_MEMORY;
  }
  st->order = c->order;
  for (int i = 0; i < 256; ++i) st->sample_map[i] = uint8_t(i);
  int rc = tiff_walk_directory(page, st, c->viewer);
  set_gblerr(0);
  // The next-directory offset follows the entries; the page needs it in the file.
  if (st->next_directory_at > 0 && st->next_directory_at + 4 <= rd_size()) {
    rd_seek(st->next_directory_at, 0);
    *next = tiff_numbers(c->order).u32();
    if (get_gblerr()) *next = 0;
  } else if (rc == 0) {
    rc = ERR_BAD_FILE;
  }
  set_gblerr(0);
  int planes = 1;
  if (rc == 0) rc = tiff_check_page(st, &planes);
  if (rc == 0 && st->reduced) rc = kDiscardedQuietly;
  int64_t w = 0, h = 0;
  upright_size(st, &w, &h);
  // A page decoded on demand drops its lines and decodes them again: only a page whose
  // lines go to swap asks the disk, counting the pages before it that go there too.
  st->store_mode = (tiff_turn_direction(st) || c->requested_line == -2) ? 2 : 3;
  const bool swapped = rc == 0 && lines_go_to_swap(st, w, planes);
  if (rc == 0 && ((swapped ? raster_check_picture(w, h, planes, c->swap_bytes) : raster_check_size(w, h, planes)) ||
                  raster_check_size(1, c->rows_held + h, 1) || c->rows_held + h > kMaxRowsAllPages))
    rc = ERR_MEMORY;
  if (rc == 0) {
    page->bits_per_sample = st->bits_per_sample;
    page->samples_per_pixel = st->samples_per_pixel;
    page->variant = st->pixel_kind;
    if (alloc_bitmap(page, int(w), int(h), planes, st->store_mode)) rc = ERR_MEMORY;
  }
  // Its lines, decoded on demand still, stay in swap once decoded.
  if (rc == 0 && swapped && st->store_mode == 3) filemobj_keep_in_swap(page->lines);
  set_gblerr(0);
  if (rc != 0) {
    free_obj(&page);
    return rc;
  }
  c->rows_held += h;
  if (swapped) c->swap_bytes += double(w) * double(h) * double(planes);
  *out = page;
  return 0;
}

// A page of the file left out: its number among the file's pages, and why.
struct left_out {
  int number;
  std::string why;
};

// The error's own text on one line, without its closing stop.
std::string error_words(int code) {
  std::string text = get_error_text(code);
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

// Why a page that could not be had was left out: the refusal made since `refusals`
// (a reading of picture_refusals_here), else the error's own words.
std::string why_left_out(uint64_t refusals, int code) {
  if (picture_refusals_here() != refusals) {
    const std::string said = picture_refusal_text();
    if (!said.empty()) return said;
  }
  return error_words(code);
}

// "Page 2 of 3: <why>", the pages joined by "; ", the first kNamedPages of them and the
// count of the others (a file may hold thousands of directories that each claim a huge
// page).
constexpr size_t kNamedPages = 4;

std::string pages_note(const std::vector<left_out>& out, int pages) {
  const bool fr = is_french();
  std::string note;
  for (size_t i = 0; i < out.size() && i < kNamedPages; ++i) {
    if (!note.empty()) note += "; ";
    note += "Page " + std::to_string(out[i].number) + (fr ? " sur " : " of ") + std::to_string(pages) +
            (fr ? " : " : ": ") + out[i].why;
  }
  if (out.size() > kNamedPages)
    note += "; " + std::to_string(out.size() - kNamedPages) + (fr ? " autres pages" : " more pages");
  return note;
}

struct chain_pages {
  std::vector<bitmap_t*> kept;       // in file order
  std::vector<int> numbers;          // each kept page's number among the file's pages
  std::vector<left_out> refused;     // pages too large for memory and the disk
  int count = 0;                     // the file's pages (reduced subfiles aside)
};

// Reads the directory chain; the usable pages in file order, or the code that
// discarded them. A page refused for its size (too large for memory and the disk of
// the swap files) is named in `pages->refused`.
int read_structure(chain* c, chain_pages* pages) {
  if (tiff_read_header(0, &c->order)) return ERR_BAD_FILE;
  int64_t offset = rd_tell();
  int first_error = 0;
  std::unordered_set<int64_t> seen;
  for (int k = 0; offset != 0 && k < kMaxDirectories; ++k) {
    if (!seen.insert(offset).second) break;  // a circular chain
    bitmap_t* page = nullptr;
    int64_t next = 0;
    const uint64_t refusals = picture_refusals_here();
    const int rc = read_page(c, offset, &page, &next);
    if (rc != kDiscardedQuietly) ++pages->count;
    if (rc > 0 && first_error == 0) first_error = rc;
    if (rc == ERR_MEMORY) pages->refused.push_back({pages->count, why_left_out(refusals, rc)});
    if (page) {
      pages->kept.push_back(page);
      pages->numbers.push_back(pages->count);
    }
    offset = next;
  }
  if (!pages->kept.empty()) return 0;
  return first_error ? first_error : ERR_BAD_FILE;
}

void free_pages(std::vector<bitmap_t*>* pages) {
  for (bitmap_t*& page : *pages) free_obj(&page);
  pages->clear();
}

int first_load(bitmap_t** image, container_t* list, int requested_line, bool viewer) {
  chain c;
  c.proto = *image;
  c.viewer = viewer;
  c.requested_line = requested_line;
  const uint64_t refusals = picture_refusals_here();
  chain_pages found;
  if (int rc = read_structure(&c, &found)) return rc;
  std::shared_ptr<tiff_disk_file> disk;
  for (bitmap_t* page : found.kept) {
    tiff_state* st = tiff_state_of(page);
    if (st->store_mode != 3) continue;
    if (!disk && !(disk = keep_file_open())) break;
    st->disk = disk;
  }
  // The pages decoded at load (turned ones, a file held in memory) are decoded before
  // any goes in the list: a page that cannot be made whole is left out, and named when
  // memory or the disk refused it; any other failure, or a line the swap could not take,
  // fails the file with nothing of it left in the list.
  std::vector<bitmap_t*> pages;
  for (size_t i = 0; i < found.kept.size(); ++i) {
    bitmap_t* page = found.kept[i];
    const tiff_state* st = tiff_state_of(page);
    if (tiff_turn_direction(st) || requested_line == -2) {
      const uint64_t page_refusals = picture_refusals_here();
      const uint64_t lines_refused = filemobj_refusals_here();
      const int rc = decode_lines(page, st, -2);
      if (rc != 0 && (rc != ERR_MEMORY || filemobj_refusals_here() != lines_refused)) {
        set_gblerr(0);
        free_pages(&pages);
        for (size_t j = i; j < found.kept.size(); ++j) free_obj(&found.kept[j]);
        return rc;
      }
      if (rc != 0) {
        found.refused.push_back({found.numbers[i], why_left_out(page_refusals, rc)});
        set_gblerr(0);
        free_obj(&page);
        continue;
      }
    }
    pages.push_back(page);
  }
  if (pages.empty()) return ERR_MEMORY;  // every page refused, the last refusal said
  std::sort(found.refused.begin(), found.refused.end(),
            [](const left_out& a, const left_out& b) { return a.number < b.number; });
  // The pages shown make the load a success; those left out are named beside them.
  if (!found.refused.empty()) picture_refusals_dealt_with(refusals, pages_note(found.refused, found.count));
  const bool several = pages.size() > 1;
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i]->frame_number = several ? int32_t(i + 1) : 0;
    if (list) obj_add_to_id_list(list, pages[i]);
  }
  bitmap_t* given = *image;
  *image = pages[0];
  free_obj(&given);
  if (!list)  // nobody to hold the other pages
    for (size_t i = 1; i < pages.size(); ++i) free_obj(&pages[i]);
  return 0;
}

int read_tiff(bitmap_t** image, container_t* list, int requested_line, bool viewer) {
  if (!image || !*image) return ERR_BAD_FILE;
  if (const tiff_state* st = tiff_state_of(*image); st && st->disk) {
    // Lines on demand from the file the page keeps open.
    const int rc = decode_lines(*image, st, requested_line);
    set_gblerr(0);
    return rc;
  }
  obj_t* file = (*image)->file;
  if (rd_open(file, kTiffBuffer, 1) != 0) {
    set_gblerr(0);
    return ERR_FILE_ACCESS;
  }
  set_gblerr(0);
  int rc;
  if (const tiff_state* st = tiff_state_of(*image))
    rc = decode_lines(*image, st, requested_line);
  else
    rc = first_load(image, list, requested_line, viewer);
  set_gblerr(0);
  rd_close_file(file);
  return rc;
}

}  // namespace

bool tiff_decodes_in_place(const bitmap_t* page) {
  const tiff_state* st = page ? tiff_state_of(page) : nullptr;
  return st && st->disk && page->lines && !tiff_turn_direction(st);
}

tiff_disk_file::~tiff_disk_file() {
  if (!handle) return;
  std::fclose(handle);
  g_kept_files.fetch_sub(1);
}

int tiff_read(bitmap_t** image, container_t* list, int requested_line) {
  return read_tiff(image, list, requested_line, false);
}

int tiff_read_viewer(bitmap_t** image, container_t* list, int requested_line) {
  return read_tiff(image, list, requested_line, true);
}
