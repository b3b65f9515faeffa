// One image resampled into the display's DIB.
//
// The image's footprint is mapped to screen pixels through the pane and the image's
// georeference; the destination pixels whose centres lie on the image are drawn. Each
// destination column and row gets the span of source pixels under it (its two edges
// mapped through the same chain, so only the corners of the axes are followed and a
// rotation is not). When a screen pixel covers at least the loader's overview factor
// of source pixels on both axes and the image has an overview, the overview is read
// instead. When it covers at least 1.1 source pixels on both axes the pixel gets the
// block mean of the span, else the source pixel under its centre. Transparent pixels
// leave what is under them. Destination rows are walked so that the source rows come
// in ascending order; a row that the reader does not deliver because a command waits
// ends the image with 1, and the pass gives way. A row that cannot be had (the line
// store refused it: the swap cannot be written and memory is at its budget) ends the
// image without it: the destination pixels drawn so far get back what was under them, so
// that the picture is drawn whole or not at all, never with a band missing, and the
// frame's status line says why until the picture is drawn whole, a load starts or the
// picture goes. The pass goes on with the other images, as giving way for the row
// would bring the pass back to the same row for ever. A pass that draws only a part of
// a window (the band a scroll uncovers) would leave the rest of the picture on the
// screen: the whole window is then drawn again, which draws the picture whole or not
// at all. Such parts leave out a picture the window does not show and ask for the
// whole window again, where it comes back whole once its rows can be had.
//
// Every source row is held while it is read (raster_display_internal.h): the rows of a
// block mean are in hand together, and fetching one may evict any line not held.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/error.h"
#include "core/line_store.h"
#include "map/extent_map.h"
#include "map/file_object.h"
#include "map/mapwin.h"
#include "map/raster_display.h"
#include "map/raster_display_internal.h"
#include "map/view_records.h"

namespace {

constexpr int kFormatSid = 18;
constexpr double kMeanStep = 1.1;
constexpr double kEdgeSlack = 1e-7;

// Image coordinates of a screen point.
void screen_to_image_point(screen_mapping m, const bitmap_t* b, double sx, double sy,
                           double* ix, double* iy) {
  extent_t s{sx, sx, sy, sy, 0}, w{}, i{};
  screen_to_world_extent(m, s, &w);
  georef_world_to_image(b, w, &i);
  *ix = i.xmin;
  *iy = i.ymin;
}

// The span of source pixels of each destination column (or row): [lo, hi) and the pixel
// under its centre, -1 when the centre is off the source.
struct spans {
  std::vector<int> lo, hi, centre;
  double step = 0;      // source pixels per destination pixel
  bool ascending = true;
};

void make_spans(const std::vector<double>& edges, double divisor, int size, spans* out) {
  const size_t n = edges.size() - 1;
  out->lo.resize(n);
  out->hi.resize(n);
  out->centre.resize(n);
  const double first = edges.front() / divisor, last = edges.back() / divisor;
  out->step = std::fabs(last - first) / double(n);
  out->ascending = last >= first;
  const double limit = double(size) + 1;
  for (size_t k = 0; k < n; ++k) {
    double a = edges[k] / divisor, b = edges[k + 1] / divisor;
    if (a > b) std::swap(a, b);
    const double c = std::floor((a + b) / 2);
    out->centre[k] = c >= 0 && c < size ? int(c) : -1;
    if (!std::isfinite(a) || !std::isfinite(b)) {  // a mapping without finite pixels
      out->centre[k] = -1;
      a = b = 0;
    }
    a = std::clamp(a, 0.0, limit);
    b = std::clamp(b, 0.0, limit);
    int lo = int(std::floor(a + kEdgeSlack)), hi = int(std::ceil(b - kEdgeSlack));
    lo = std::min(lo, size - 1);
    hi = std::clamp(hi, lo + 1, size);
    out->lo[k] = lo;
    out->hi[k] = hi;
  }
}

// The destination block: pixels of the DIB whose centres lie on the footprint.
bool destination_block(const raster_dib& d, extent_t foot, int* c0, int* c1, int* r0, int* r1) {
  const double x0 = std::max(double(d.x), std::ceil(foot.xmin - 0.5));
  const double x1 = std::min(double(d.x + d.width), std::ceil(foot.xmax - 0.5));
  const double y0 = std::max(double(d.y), std::ceil(foot.ymin - 0.5));
  const double y1 = std::min(double(d.y + d.height), std::ceil(foot.ymax - 0.5));
  if (!(x1 > x0) || !(y1 > y0)) return false;
  *c0 = int(x0);
  *c1 = int(x1);
  *r0 = int(y0);
  *r1 = int(y1);
  return true;
}

// The screen footprint of the image.
extent_t footprint(screen_mapping m, const bitmap_t* b) {
  extent_t px{}, world{}, screen{};
  bitmap_extent(b, &px);
  georef_image_to_world(b, px, &world);
  world_to_screen_extent(m, world, &screen);
  return screen;
}

void put_pixel(raster_dib& d, int col, int row, int r, int g, int b) {
  uint8_t* line = d.pixels + size_t(row) * size_t(d.row_bytes);
  if (d.palette_mode) {
    line[col] = uint8_t((77 * r + 150 * g + 29 * b) >> 8);
    return;
  }
  const uint32_t p = uint32_t(r) << rshift | uint32_t(g) << vshift | uint32_t(b) << bshift;
  std::memcpy(line + 4 * size_t(col), &p, 4);
}

void put_grey(raster_dib& d, int col, int row, int v) {
  if (d.palette_mode)
    d.pixels[size_t(row) * size_t(d.row_bytes) + size_t(col)] = uint8_t(v);
  else
    put_pixel(d, col, row, v, v, v);
}

// The colour kind of the bitmap record's byte before the format: 1 and 2 grey, 3 palette,
// 4 three planes; an unset kind follows the planes.
int colour_kind(const bitmap_t* b) {
  int kind = b->byte20;
  if (kind < 1 || kind > 4) kind = b->planes >= 3 ? 4 : 3;
  if (kind == 4 && b->planes < 3) kind = 3;
  return kind;
}

struct source {
  bitmap_t* image;
  int overview;
  int width, height;  // of the store read
  int kind;
  int depth;
};

// What a destination row gives: drawn (or nothing of the image there), the reader gave
// way, or a source row could not be had.
enum row_result { kRowDone = 0, kRowGaveWay = 1, kRowMissing = 2 };

// One destination row of block means.
row_result mean_row(raster_dib& d, const source& s, const spans& cols, int c0, int row, int y0,
                    int y1) {
  const int ye = std::min({y1, y0 + s.depth, s.height});
  held_rows held;
  if (!hold_block_rows(s.image, s.overview, y0, ye, &held)) return kRowGaveWay;
  if (held.missing > 0) return kRowMissing;
  if (held.count == 0) return kRowDone;
  const mean_rows r{s.image, held.rows, held.count, s.width};
  for (size_t k = 0; k < cols.lo.size(); ++k) {
    if (cols.centre[k] < 0) continue;
    const int x0 = cols.lo[k], x1 = std::min(cols.hi[k], x0 + kMeanMaxColumns);
    int v[3] = {0, 0, 0};
    const int col = c0 + int(k) - d.x;
    if (s.kind <= 2) {
      if (rows_mean_gray(r, x0, x1, 0, v) == 0) put_grey(d, col, row, v[0]);
    } else if ((s.kind == 4 ? rows_mean_rgb(r, x0, x1, v) : rows_mean_lut(r, x0, x1, v)) == 0) {
      put_pixel(d, col, row, v[0], v[1], v[2]);
    }
  }
  return kRowDone;
}

// One destination row of source pixels under the centres.
row_result sample_row(raster_dib& d, const source& s, const spans& cols, int c0, int row, int y) {
  int gave_way = 0;
  const line_hold held = raster_image_line_hold(s.image, y, s.overview, &gave_way);
  if (!held) return gave_way ? kRowGaveWay : kRowMissing;
  const uint8_t* line = held.bytes();
  const bitmap_t* b = s.image;
  const bool skip = b->has_transparent != 0;
  const uint8_t* t = b->transparent;
  const int w = s.width;
  for (size_t k = 0; k < cols.centre.size(); ++k) {
    const int x = cols.centre[k];
    if (x < 0) continue;
    const int col = c0 + int(k) - d.x;
    if (b->planes >= 3) {
      const uint8_t r = line[x], g = line[w + x], bl = line[2 * w + x];
      if (skip && r == t[0] && g == t[1] && bl == t[2]) continue;
      put_pixel(d, col, row, r, g, bl);
    } else {
      const uint8_t v = line[x];
      if (skip && v == t[0]) continue;
      put_pixel(d, col, row, b->lut_r[v], b->lut_g[v], b->lut_b[v]);
    }
  }
  return kRowDone;
}

// The pixels of the destination rows an image is drawn into, as they were before, kept
// row by row just before each is drawn: an image that cannot be drawn whole gives them
// back.
class undo_rows {
 public:
  undo_rows(raster_dib& d, int c0, int c1, int rows)
      : d_(d), from_(size_t(c0 - d.x) * pixel_bytes(d)), bytes_(size_t(c1 - c0) * pixel_bytes(d)) {
    rows_.reserve(size_t(rows));
    saved_.reserve(size_t(rows) * bytes_);
  }
  void keep(int row) {
    const uint8_t* at = d_.pixels + size_t(row) * size_t(d_.row_bytes) + from_;
    rows_.push_back(row);
    saved_.insert(saved_.end(), at, at + bytes_);
  }
  void give_back() const {
    for (size_t k = 0; k < rows_.size(); ++k)
      std::memcpy(d_.pixels + size_t(rows_[k]) * size_t(d_.row_bytes) + from_, saved_.data() + k * bytes_,
                  bytes_);
  }

 private:
  static size_t pixel_bytes(const raster_dib& d) { return d.palette_mode ? 1 : 4; }
  raster_dib& d_;
  size_t from_, bytes_;
  std::vector<int> rows_;
  std::vector<uint8_t> saved_;
};

// The picture the display last could not draw and the status text that says so, until
// it is drawn whole, a load starts or the picture goes; and every picture that a pass
// of a window could not draw, which is then on no part of that window, until one draws
// it whole there. Passes run on the task's thread while loads forget the refusal and
// pictures go on theirs: kept under a lock.
struct not_drawn {
  std::mutex mu;
  int64_t image_id = 0;
  std::string text;
  std::vector<int64_t> off_screen;
};
not_drawn& refused_drawing() {
  static not_drawn n;
  return n;
}

// An error's text on one line, without its closing stop ("Not enough memory\n.").
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

// The status line of the program's frame (the command target, whichever window the pane
// draws in) names the picture not drawn and why, as a failed load does: timed, so that
// the commands that follow leave it there, and in place of the text of an earlier
// picture not drawn. The reason is the line store's own for the row it refused on this
// thread (`lines_refused`: the thread's count of refused lines before the image), which
// stays when the failure that caused it is over by now; else the swap's failure, else
// not enough memory. The frame's title shows it at the next title refresh, which the
// end of the pass's task makes on the user-interface thread.
void say_not_drawn(const bitmap_t* b, uint64_t lines_refused, bool on_screen) {
  std::string why;
  if (filemobj_refusals_here() != lines_refused) why = filemobj_refusal_reason();
  if (why.empty()) why = swap_write_failure();
  if (why.empty()) why = one_line(get_error_text(ERR_MEMORY));
  const fileatt_t* file = file_of(b->file);
  std::string text = is_french() ? "Impossible d'afficher  " : "Can't display  ";
  text += file ? file_get_name(file) : "";
  text += " (" + why + ")";
  not_drawn& n = refused_drawing();
  std::lock_guard<std::mutex> lock(n.mu);
  if (n.text != text) main_clear_status_text_if(nullptr, n.text.c_str());
  n.image_id = b->id;
  n.text = text;
  if (on_screen && std::find(n.off_screen.begin(), n.off_screen.end(), b->id) == n.off_screen.end())
    n.off_screen.push_back(b->id);
  main_set_status_text(nullptr, text.c_str(), 1);
}

// Takes the picture off the list of pictures on no part of the window (lock held).
void forget_off_screen(not_drawn& n, int64_t id) {
  n.off_screen.erase(std::remove(n.off_screen.begin(), n.off_screen.end(), id), n.off_screen.end());
}

// The words of the picture's refusal go (lock held).
void clear_words_of(not_drawn& n, int64_t id) {
  if (n.text.empty() || n.image_id != id) return;
  main_clear_status_text_if(nullptr, n.text.c_str());
  n.text.clear();
  n.image_id = 0;
}

// A picture drawn whole where the window shows it no longer needs the words of its
// refusal.
void drawn_whole(const bitmap_t* b, bool on_screen) {
  not_drawn& n = refused_drawing();
  std::lock_guard<std::mutex> lock(n.mu);
  if (on_screen) forget_off_screen(n, b->id);
  clear_words_of(n, b->id);
}

// A pass that draws only a part of the window (a scroll's uncovered band, a window
// uncovered or enlarged) must not show the part of a picture that the rest of the
// window lacks: a picture that the window does not show (a pass could not draw it) is
// left out of such a part, and the whole window is drawn again, which draws it whole
// once its rows can be had, or leaves it out and names it. The part asks whatever the
// status line says: the refusal may be over (the disk has room again), and the words
// may have gone (a load forgot them, another picture's refusal or another status text,
// such as the activity indicator's, took their place); the whole window's pass puts
// them back where the picture stays out.
bool left_off_screen(const bitmap_t* b) {
  not_drawn& n = refused_drawing();
  std::lock_guard<std::mutex> lock(n.mu);
  return std::find(n.off_screen.begin(), n.off_screen.end(), b->id) != n.off_screen.end();
}

// The whole of the window the pass draws in is drawn again, once this pass is over: a
// picture refused in a part of the window leaves the whole window, as when a pass of
// the whole window refuses it, and one refused before is tried again there. Only a
// pass that does not hold all of a picture the window shows asks: a pass of the whole
// window holds all of every picture, so the pass it asks for never asks again.
void redraw_whole_window(pane_t* pane) { mapwin_request_redraw(pane->mapwin); }

// Whether the destination block holds all of the image that the window shows: the
// footprint within the window's own pixels, at the size the pass took with its copy of
// the view (the page): the user-interface thread resizes the window meanwhile, and the
// next pass draws for the new size.
bool block_holds_shown_part(const raster_dib& d, const pane_t* pane, extent_t foot, int c0, int c1, int r0,
                            int r1);

bool block_holds_shown_part(const raster_dib& d, const pane_t* pane, extent_t foot, int c0, int c1, int r0,
                            int r1) {
  if (!pane->mapwin) return true;
  const extent_t page = pane_page(pane);
  raster_dib window = d;
  window.x = 0;
  window.y = 0;
  window.width = int(page.xmax);
  window.height = int(page.ymax);
  int w0 = 0, w1 = 0, h0 = 0, h1 = 0;
  if (!destination_block(window, foot, &w0, &w1, &h0, &h1)) return true;
  return c0 <= w0 && w1 <= c1 && r0 <= h0 && h1 <= r1;
}

int external_display(bitmap_t* b, raster_dib& d, extent_t block) {
  const raster_display_hooks& h = get_raster_display_hooks();
  auto fn = b->format == kFormatEcw ? h.ecw_display : h.sid_display;
  if (!fn) return 0;
  return fn(b, d.pixels, d.row_bytes, d.x, d.y, block) != 0 ? 1 : 0;
}

int overview_factor() {
  const raster_display_hooks& h = get_raster_display_hooks();
  const int f = h.overview_factor ? h.overview_factor() : kBitmapTileSide;
  return f < 1 ? 1 : f;
}

}  // namespace

int draw_image_into_dib(bitmap_t* b, obj_t* /*frame*/) {
  raster_dib& d = raster_display_buffer();
  pane_t* pane = raster_display_pane();
  if (!d.active || !pane || !b || b->width < 1 || b->height < 1) return 0;
  source s{b, 0, b->width, b->height, colour_kind(b), raster_averaging_depth()};
  const screen_mapping m = pane_mapping(pane);
  int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  const extent_t foot = footprint(m, b);
  if (!destination_block(d, foot, &c0, &c1, &r0, &r1)) return 0;
  if (b->format == kFormatEcw || b->format == kFormatSid)
    return external_display(b, d, extent_t{double(c0), double(c1), double(r0), double(r1), 0});
  if (!b->lines) return 0;

  // Edges of the destination columns (at the block's middle row) and rows.
  const double mid_x = (c0 + c1) / 2.0, mid_y = (r0 + r1) / 2.0;
  std::vector<double> xe(size_t(c1 - c0) + 1), ye(size_t(r1 - r0) + 1);
  double dummy = 0;
  for (int c = c0; c <= c1; ++c) screen_to_image_point(m, b, c, mid_y, &xe[c - c0], &dummy);
  for (int r = r0; r <= r1; ++r) screen_to_image_point(m, b, mid_x, r, &dummy, &ye[r - r0]);

  spans cols, rows;
  make_spans(xe, 1, b->width, &cols);
  make_spans(ye, 1, b->height, &rows);
  const int factor = overview_factor();
  if (std::min(cols.step, rows.step) >= factor && b->overview) {
    s = source{b, 1, b->tiles_across, b->tiles_down, s.kind, s.depth};
    make_spans(xe, factor, s.width, &cols);
    make_spans(ye, factor, s.height, &rows);
  }
  // A printer page is drawn in bands of its own: only a window on the screen keeps the
  // pictures it does not show, and draws again whole for one refused in a part.
  const bool on_screen = !pane->printing;
  const bool whole = block_holds_shown_part(d, pane, foot, c0, c1, r0, r1);
  if (on_screen && !whole && left_off_screen(b)) {
    redraw_whole_window(pane);
    return 0;
  }
  const bool mean = cols.step >= kMeanStep && rows.step >= kMeanStep;
  const uint64_t lines_refused = filemobj_refusals_here();
  const int n = r1 - r0;
  undo_rows undo(d, c0, c1, n);
  for (int i = 0; i < n; ++i) {
    const int k = rows.ascending ? i : n - 1 - i;
    if (rows.centre[k] < 0) continue;
    const int row = r0 + k - d.y;
    undo.keep(row);
    const row_result r = mean ? mean_row(d, s, cols, c0, row, rows.lo[k], rows.hi[k])
                              : sample_row(d, s, cols, c0, row, rows.centre[k]);
    if (r == kRowGaveWay) return 1;
    if (r == kRowMissing) {
      undo.give_back();
      say_not_drawn(b, lines_refused, on_screen);
      if (on_screen && !whole) redraw_whole_window(pane);
      return 0;
    }
  }
  if (whole) drawn_whole(b, on_screen);
  return 0;
}

void raster_display_forget_refusal() {
  not_drawn& n = refused_drawing();
  std::lock_guard<std::mutex> lock(n.mu);
  if (n.text.empty()) return;
  main_clear_status_text_if(nullptr, n.text.c_str());
  n.text.clear();
  n.image_id = 0;
}

void raster_display_picture_gone(const bitmap_t* image) {
  if (!image) return;
  not_drawn& n = refused_drawing();
  std::lock_guard<std::mutex> lock(n.mu);
  forget_off_screen(n, image->id);
  clear_words_of(n, image->id);
}

int raster_display_draw(obj_t* image) {
  if (!image) return 0;
  if (image->cls == CLS_BITMAP) return draw_image_into_dib(static_cast<bitmap_t*>(image), nullptr);
  if (image->cls == CLS_IMG_FRAME) {
    img_frame_t* f = static_cast<img_frame_t*>(image);
    bitmap_t* b = nullptr;
    std::memcpy(&b, reinterpret_cast<char*>(f) + offsetof(img_frame_t, bitmap), sizeof b);
    return draw_image_into_dib(b, image);
  }
  return 0;
}
