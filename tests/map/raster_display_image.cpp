// Images resampled into the display: block means against PIL's reduce at exactly 1:5,
// the transparent colour left out of the means and of the plain samples, the overview
// read when a screen pixel covers a whole overview tile, the rows walked with the
// pane's y axis, the drawing giving way when a row is missing while a command waits,
// the public means leaving out a row that cannot be had while the drawing leaves such
// an image undrawn (the status line says why) until it is drawn whole at the size of the
// pass's own view, whatever the window's size meanwhile, and out of the whole window when
// a pass of a part of it meets the refusal, and the rows in hand surviving the
// eviction that fetching further rows, on this thread or another, causes under the
// memory budget.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/line_store.h"
#include "core/memory.h"
#include "map/mapwin.h"
#include "map/redraw.h"
#include "tests/map/raster_display_fixture.h"

namespace {

using rd_test::RasterFixture;

// The program's frame, which holds the status line, as the command target of the map
// windows: a window of its own, not the one the pane draws in.
mapwin_t* g_frame = nullptr;
obj_t* frame_target() { return g_frame; }

class FrameTarget {
 public:
  FrameTarget() {
    mapwin_new(&g_frame, 0, 0, 8, 8, 0, 32, 0);
    mapwin_ui_hooks ui;
    ui.command_target = frame_target;
    mapwin_set_ui_hooks(&ui);
  }
  ~FrameTarget() {
    mapwin_set_ui_hooks(nullptr);
    raster_display_forget_refusal();
    if (!g_frame) return;
    for (char* text : {g_frame->title, g_frame->status_part, g_frame->status_text}) free_mem(&text);
    g_frame->title = g_frame->status_part = g_frame->status_text = nullptr;
    free_obj(&g_frame);
  }
  std::string status() const { return main_get_texts(g_frame).status_text; }
};

int no_space() { return ENOSPC; }
// Each reading of the budget finds none left, every line aged past the floor.
double no_budget_every_line_aged() {
  line_store_set_generation(filemobj_generation() + 10);
  return -1e15;
}

// A binary PPM (P6) or PGM (P5) of the fixture folder: size, channels and samples.
struct netpbm {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> samples;  // interleaved
};

netpbm read_netpbm(const std::string& name) {
  netpbm img;
  std::ifstream in(std::string(TM_FIXTURE_DIR) + "/raster_display/" + name, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> img.width >> img.height >> maxval;
  in.get();
  img.channels = magic == "P6" ? 3 : 1;
  img.samples.resize(size_t(img.width) * size_t(img.height) * size_t(img.channels));
  in.read(reinterpret_cast<char*>(img.samples.data()), std::streamsize(img.samples.size()));
  EXPECT_TRUE(in.good()) << name;
  EXPECT_EQ(maxval, 255);
  return img;
}

class RasterDisplayImage : public RasterFixture {
 protected:
  bitmap_t* from_netpbm(const netpbm& src) {
    return make_bitmap(src.width, src.height, src.channels, [&](int x, int y, int p) {
      return src.samples[(size_t(y) * src.width + x) * src.channels + p];
    });
  }
};

// At exactly 1:5 with an averaging depth of 5 each screen pixel is the mean of a 5 x 5
// block: PIL's Image.reduce(5) of the same picture, within 1 (PIL rounds, we truncate).
TEST_F(RasterDisplayImage, OneToFiveMatchesPilReduce) {
  const struct {
    const char* source;
    const char* reduced;
    int kind;
  } cases[] = {{"source_rgb.ppm", "reduced_rgb.ppm", 4}, {"source_rgb.ppm", "reduced_rgb.ppm", 0},
               {"source_grey.pgm", "reduced_grey.pgm", 1}, {"source_grey.pgm", "reduced_grey.pgm", 3}};
  config_set("NB_LINES_MEAN_IMAGE_DISPLAY", "5");
  set_mapping(0.2, 0.2, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " kind " << c.kind);
    const netpbm src = read_netpbm(c.source), want = read_netpbm(c.reduced);
    ASSERT_EQ(want.width * 5, src.width);
    ASSERT_EQ(want.height * 5, src.height);
    bitmap_t* b = from_netpbm(src);
    b->byte20 = uint8_t(c.kind);
    surface_ = plat::Surface(kW, kH, 0xFF123456u);
    ASSERT_EQ(compose({b}), 0);
    int worst = 0;
    for (int y = 0; y < want.height; ++y)
      for (int x = 0; x < want.width; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          const int expected = want.samples[(size_t(y) * want.width + x) * want.channels +
                                            (want.channels == 3 ? ch : 0)];
          const int got = int(at(x, y) >> (16 - 8 * ch) & 255);
          worst = std::max(worst, std::abs(got - expected));
        }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(at(want.width, 0), rgb(200, 200, 200));  // beside the image: background
  }
}

// The depth limits the rows of each block: with depth 1 only the first row of each
// 5 x 5 block counts.
TEST_F(RasterDisplayImage, DepthLimitsTheRowsOfABlock) {
  bitmap_t* b = make_bitmap(10, 10, 1, [](int, int y, int) { return y % 5 == 0 ? 100 : 0; });
  set_mapping(0.2, 0.2, 0, 0);
  const struct {
    const char* depth;
    int value;
  } cases[] = {{"1", 100}, {"2", 50}, {"5", 20}, {"9", 20}};
  for (const auto& c : cases) {
    config_reset();
    config_set("NB_LINES_MEAN_IMAGE_DISPLAY", c.depth);
    compose({b});
    EXPECT_EQ(at(1, 1), rgb(c.value, c.value, c.value)) << c.depth;
  }
}

// The public means: 5 columns at most, the depth's rows, transparent pixels left out,
// 1 when none counts, -1 when the line reader gives way.
TEST_F(RasterDisplayImage, BlockMeansSkipTheTransparentColour) {
  bitmap_t* grey = make_bitmap(8, 4, 1, [](int x, int, int) { return x * 10; });
  int v = -1;
  EXPECT_EQ(image_mean_gray(grey, 0, 8, 0, 4, 0, &v, 2), 0);
  EXPECT_EQ(v, 20);  // columns 0..4 only
  grey->has_transparent = 1;
  grey->transparent[0] = 0;
  EXPECT_EQ(image_mean_gray(grey, 0, 3, 0, 4, 0, &v, 2), 0);
  EXPECT_EQ(v, 15);  // 10 and 20
  v = -1;
  EXPECT_EQ(image_mean_gray(grey, 0, 1, 0, 4, 0, &v, 2), 1);  // every pixel transparent
  EXPECT_EQ(v, -1);
  EXPECT_EQ(image_mean_gray(grey, 0, 3, 0, 4, 1, &v, 2), 1);  // no such band

  bitmap_t* rgb_img = make_bitmap(4, 2, 3, [](int x, int, int p) { return x * 10 + p; });
  rgb_img->has_transparent = 1;
  rgb_img->transparent[0] = 10;
  rgb_img->transparent[1] = 11;
  rgb_img->transparent[2] = 12;
  int r = -1, g = -1, bl = -1;
  EXPECT_EQ(image_mean_rgb(rgb_img, 0, 2, 0, 2, &r, &g, &bl, 3), 0);
  EXPECT_EQ(r, 0);  // pixel 1 is the transparent colour
  EXPECT_EQ(g, 1);
  EXPECT_EQ(bl, 2);
  rgb_img->transparent[2] = 99;  // only a full match is transparent
  EXPECT_EQ(image_mean_rgb(rgb_img, 0, 2, 0, 2, &r, &g, &bl, 3), 0);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(bl, 7);

  bitmap_t* pal = make_bitmap(4, 1, 1, [](int x, int, int) { return x; });
  for (int i = 0; i < 4; ++i) {
    pal->lut_r[i] = uint8_t(100 + i);
    pal->lut_g[i] = uint8_t(10 * i);
    pal->lut_b[i] = 7;
  }
  pal->has_transparent = 1;
  pal->transparent[0] = 3;
  EXPECT_EQ(image_mean_lut(pal, 0, 4, 0, 1, &r, &g, &bl, 1), 0);
  EXPECT_EQ(r, 101);
  EXPECT_EQ(g, 10);
  EXPECT_EQ(bl, 7);

  get_raster_display_hooks().image_line_hold = [](bitmap_t*, int, int, int* gave_way) {
    if (gave_way) *gave_way = 1;
    return line_hold();
  };
  EXPECT_EQ(image_mean_gray(grey, 0, 3, 0, 4, 0, &v, 2), -1);
  EXPECT_EQ(image_mean_lut(pal, 0, 4, 0, 1, &r, &g, &bl, 1), -1);
}

// A row that cannot be had is left out of a mean (the reader did not give way): the
// other rows make it, and with none the mean counts no pixel.
TEST_F(RasterDisplayImage, RowsThatCannotBeHadAreLeftOutOfTheMeans) {
  bitmap_t* grey = make_bitmap(4, 4, 1, [](int, int y, int) { return 10 + 20 * y; });
  get_raster_display_hooks().image_line_hold = [](bitmap_t* b, int row, int, int*) {
    return row == 1 || row == 3 ? line_hold() : line_hold(b->lines, row, 1);
  };
  int v = -1;
  EXPECT_EQ(image_mean_gray(grey, 0, 4, 0, 4, 0, &v, 4), 0);
  EXPECT_EQ(v, 30);  // rows 0 and 2: (10 + 50) / 2
  v = -1;
  EXPECT_EQ(image_mean_gray(grey, 0, 4, 1, 2, 0, &v, 4), 1);
  EXPECT_EQ(v, -1);
}

// A block wholly of the transparent colour leaves the background; a block partly of it
// gets the mean of the others; plain samples skip it as well.
TEST_F(RasterDisplayImage, TransparentPixelsLeaveTheBackground) {
  // Left half transparent (0), right half: columns of 0 and 90.
  bitmap_t* b = make_bitmap(10, 5, 1, [](int x, int, int) { return x < 5 ? 0 : x % 2 ? 90 : 0; });
  b->has_transparent = 1;
  b->transparent[0] = 0;
  b->byte20 = 1;
  set_mapping(0.2, 0.2, 0, 0);
  compose({b});
  EXPECT_EQ(at(0, 0), rgb(200, 200, 200));
  EXPECT_EQ(at(1, 0), rgb(90, 90, 90));
  // At 1:1 (plain samples through the tables).
  set_mapping(1, 1, 0, 0);
  compose({b});
  EXPECT_EQ(at(0, 0), rgb(200, 200, 200));
  EXPECT_EQ(at(6, 2), rgb(200, 200, 200));
  EXPECT_EQ(at(7, 2), rgb(90, 90, 90));
  // A colour image at 1:1.
  bitmap_t* c = make_bitmap(2, 1, 3, [](int x, int, int p) { return x == 0 ? 5 + p : 50; });
  c->has_transparent = 1;
  c->transparent[0] = 5;
  c->transparent[1] = 6;
  c->transparent[2] = 7;
  compose({c});
  EXPECT_EQ(at(0, 0), rgb(200, 200, 200));
  EXPECT_EQ(at(1, 0), rgb(50, 50, 50));
}

// At 1:1 and enlarged each screen pixel takes the source pixel under its centre, one
// plane through the lookup tables; images later in the list are drawn over earlier ones.
TEST_F(RasterDisplayImage, PlainSamplesThroughTheTables) {
  bitmap_t* pal = make_bitmap(4, 2, 1, [](int x, int y, int) { return x + 4 * y; });
  for (int i = 0; i < 8; ++i) {
    pal->lut_r[i] = uint8_t(i * 30);
    pal->lut_g[i] = uint8_t(255 - i);
    pal->lut_b[i] = 1;
  }
  set_mapping(2, 2, 0, 0);  // each source pixel covers 2 x 2 screen pixels
  compose({pal});
  const struct {
    int x, y, index;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {7, 3, 7}, {5, 2, 6}};
  for (const auto& c : cases)
    EXPECT_EQ(at(c.x, c.y), rgb(c.index * 30, 255 - c.index, 1)) << c.x << "," << c.y;
  EXPECT_EQ(at(8, 0), rgb(200, 200, 200));
  bitmap_t* top = uniform(1, 1, 1, 77);
  compose({pal, top});
  EXPECT_EQ(at(1, 1), rgb(77, 77, 77));
  EXPECT_EQ(at(2, 2), rgb(150, 250, 1));
}

// With the world's y axis up (negative scale), the image's first row is at the bottom.
TEST_F(RasterDisplayImage, FollowsThePaneAxes) {
  bitmap_t* b = make_bitmap(3, 4, 1, [](int x, int y, int) { return 10 * y + x; });
  set_mapping(1, -1, 0, -4);  // screen y = 4 - world y
  compose({b});
  EXPECT_EQ(at(0, 3), rgb(0, 0, 0));
  EXPECT_EQ(at(2, 3), rgb(2, 2, 2));
  EXPECT_EQ(at(1, 0), rgb(31, 31, 31));
  // Shifted and reduced, the first row still lands at the bottom.
  bitmap_t* big = make_bitmap(20, 20, 1, [](int, int y, int) { return y < 10 ? 40 : 80; });
  set_mapping(0.5, -0.5, 4, -20);  // image x 0..20 at screen 2..12, y 20..0 at screen 0..10
  compose({big});
  EXPECT_EQ(at(2, 9), rgb(40, 40, 40));
  EXPECT_EQ(at(11, 0), rgb(80, 80, 80));
  EXPECT_EQ(at(1, 5), rgb(200, 200, 200));
  EXPECT_EQ(at(12, 5), rgb(200, 200, 200));
}

// A screen pixel covering a whole overview tile reads the overview; below that the image.
TEST_F(RasterDisplayImage, OverviewSampledAtItsFactor) {
  bitmap_t* b = uniform(200, 100, 1, 60);
  ASSERT_EQ(int(b->tiles_across), 20);
  ASSERT_EQ(int(b->tiles_down), 10);
  for (int row = 0; row < b->tiles_down; ++row) {
    uint8_t* line = filemobj_get_line(b->overview, row, 0);
    for (int x = 0; x < b->tiles_across; ++x) line[x] = uint8_t(x);  // tile column number
  }
  set_mapping(0.1, 0.1, 0, 0);  // 10 source pixels per screen pixel
  compose({b});
  EXPECT_EQ(at(0, 0), rgb(0, 0, 0));
  EXPECT_EQ(at(7, 3), rgb(7, 7, 7));
  EXPECT_EQ(at(19, 9), rgb(19, 19, 19));
  EXPECT_EQ(at(20, 0), rgb(200, 200, 200));
  set_mapping(0.05, 0.05, 0, 0);  // 20 source pixels: means of 2 x 2 overview pixels
  compose({b});
  EXPECT_EQ(at(3, 1), rgb(6, 6, 6));  // (6 + 7) / 2, truncated
  EXPECT_EQ(at(10, 0), rgb(200, 200, 200));
  set_mapping(0.2, 0.2, 0, 0);  // 5 source pixels: the image
  compose({b});
  EXPECT_EQ(at(7, 3), rgb(60, 60, 60));
  // The loader's factor decides.
  get_raster_display_hooks().overview_factor = [] { return 5; };
  compose({b});
  EXPECT_EQ(at(7, 3), rgb(7, 7, 7));  // positions divided by the factor
}

// A row missing while a command waits ends the image with 1; the rows drawn so far stay.
TEST_F(RasterDisplayImage, GivesWayOnAMissingRow) {
  bitmap_t* b = uniform(4, 6, 1, 33);
  get_raster_display_hooks().image_line_hold = [](bitmap_t* img, int row, int overview, int* gave_way) {
    if (row < 3 && !overview) return line_hold(img->lines, row, 1);
    if (gave_way) *gave_way = 1;
    return line_hold();
  };
  raster_display_begin();
  EXPECT_EQ(raster_display_draw(b), 1);
  raster_display_end();
  EXPECT_EQ(at(0, 2), rgb(33, 33, 33));
  EXPECT_EQ(at(0, 3), rgb(200, 200, 200));
  // The same through the block means.
  set_mapping(0.5, 0.5, 0, 0);
  raster_display_begin();
  EXPECT_EQ(raster_display_draw(b), 1);
  raster_display_end();
}

// A row that cannot be had (the reader did not give way: the line store refused it) leaves
// the image undrawn, every pixel of it, sampled or through the means, and the status line
// of the program's frame (not of the window the pane draws in) names the picture and the
// reason; the pass goes on with the next image and does not give way for it. Drawn whole
// later, the picture's words go.
TEST_F(RasterDisplayImage, AnImageWithARowThatCannotBeHadIsNotDrawnAndTheStatusLineSaysWhy) {
  const FrameTarget frame;
  bitmap_t* under = uniform(kW, kH, 1, 77);
  bitmap_t* b = uniform(20, 24, 1, 33);
  bitmap_t* after = uniform(4, 4, 1, 99);
  static bitmap_t* refused_image;
  static int refused_row;
  refused_image = b;
  get_raster_display_hooks().image_line_hold = [](bitmap_t* img, int row, int overview, int*) {
    if (img == refused_image && !overview && row == refused_row) return line_hold();
    return line_hold(overview ? img->overview : img->lines, row, 1);
  };
  const struct {
    const char* name;
    double scale;
    int row;
  } cases[] = {{"sampled, first row", 1, 0},  {"sampled, middle row", 1, 13}, {"sampled, last row", 1, 23},
               {"means, middle row", 0.5, 9}, {"means, last row", 0.5, 23}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    refused_row = c.row;
    raster_display_forget_refusal();
    set_mapping(c.scale, c.scale, 0, 0);
    raster_display_begin();
    EXPECT_EQ(raster_display_draw(under), 0);
    EXPECT_EQ(raster_display_draw(b), 0) << "a row that cannot be had is no reason to give way";
    EXPECT_EQ(raster_display_draw(after), 0);
    raster_display_end();
    const int w = int(20 * c.scale), h = int(24 * c.scale);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool on_after = x < int(4 * c.scale) && y < int(4 * c.scale);
        const uint32_t want = on_after ? rgb(99, 99, 99) : rgb(77, 77, 77);
        if ((x < w && y < h) || on_after) {
          ASSERT_EQ(at(x, y), want) << x << "," << y;
        }
      }
    const std::string says = frame.status();
    EXPECT_EQ(says.rfind("Can't display  ", 0), 0u) << says;
    EXPECT_NE(says.find(get_error_text(ERR_MEMORY)), std::string::npos) << says;
    EXPECT_EQ(main_get_texts(win_).status_text, "") << "said on the window the pane draws in";
  }
  // Drawn whole the picture no longer needs its words; another picture's would stay.
  const std::string says = frame.status();
  // Every row at hand: the image is drawn whole.
  refused_row = -1;
  set_mapping(1, 1, 0, 0);
  raster_display_begin();
  EXPECT_EQ(raster_display_draw(under), 0);
  EXPECT_EQ(raster_display_draw(b), 0);
  raster_display_end();
  EXPECT_EQ(at(0, 0), rgb(33, 33, 33));
  EXPECT_EQ(at(19, 23), rgb(33, 33, 33));
  EXPECT_EQ(at(20, 23), rgb(77, 77, 77));
  EXPECT_EQ(frame.status(), "") << "still there: " << says;
}

// A pass of a part of the window (the band a scroll uncovers, on each side) that cannot
// have a row of a picture the window shows leaves the band without it and asks for the
// whole window again, where the same refusal leaves the picture out everywhere and asks
// for nothing more. A picture the window does not show is left out of such parts, which
// ask for the whole window again: there it stays out, named again on the status line
// whatever took its words' place (a load forgot them, the activity indicator's text
// replaced them), while its rows cannot be had, and comes back whole once they can.
// Once the picture goes, its words go too.
TEST_F(RasterDisplayImage, APictureRefusedInAPartOfTheWindowLeavesTheWholeWindow) {
  const FrameTarget frame;
  bitmap_t* under = uniform(kW, kH, 1, 77);
  bitmap_t* b = uniform(kW + 20, kH + 20, 1, 33);  // covers the window
  static bitmap_t* refused_image;
  static int refused_row;
  refused_image = b;
  get_raster_display_hooks().image_line_hold = [](bitmap_t* img, int row, int overview, int*) {
    if (img == refused_image && !overview && row == refused_row) return line_hold();
    return line_hold(overview ? img->overview : img->lines, row, 1);
  };
  const extent_t whole{0, kW, 0, kH, 0};
  auto redraw_asked = [&] {
    const bool asked = win_->redraw_needed != 0;
    win_->redraw_needed = 0;
    return asked;
  };
  // The pixels of the window showing the picture's value: all, none or some.
  auto picture_pixels = [&] {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += at(x, y) == rgb(33, 33, 33);
    return n;
  };
  auto pass = [&](extent_t rect) {
    set_rect(rect);
    EXPECT_EQ(compose({under, b}), 0);
    set_rect(whole);
  };
  const struct {
    const char* name;
    extent_t band;
    int row;  // refused
  } bands[] = {{"right", {kW - 7, kW, 0, kH, 0}, 3},
               {"left", {0, 8, 0, kH, 0}, kH - 1},
               {"bottom", {0, kW, kH - 5, kH, 0}, kH - 2},
               {"top", {0, kW, 0, 5, 0}, 0}};
  for (const auto& c : bands) {
    SCOPED_TRACE(c.name);
    refused_row = -1;
    pass(whole);
    ASSERT_EQ(picture_pixels(), kW * kH);
    ASSERT_FALSE(redraw_asked()) << "a picture drawn whole asks for nothing";
    refused_row = c.row;
    pass(c.band);
    EXPECT_TRUE(redraw_asked()) << "the rest of the window still shows the picture";
    EXPECT_EQ(at(int(c.band.xmin), int(c.band.ymin)), rgb(77, 77, 77)) << "drawn in the band";
    EXPECT_EQ(frame.status().rfind("Can't display  ", 0), 0u) << frame.status();
    pass(whole);
    EXPECT_EQ(picture_pixels(), 0) << "a part of the picture is drawn";
    EXPECT_FALSE(redraw_asked()) << "the whole window's refusal asks again";
    EXPECT_EQ(frame.status().rfind("Can't display  ", 0), 0u) << frame.status();
    // The rows still cannot be had: a band leaves the picture out and asks for the
    // whole window, which leaves it out, names it and asks for nothing more.
    const std::string words = frame.status();
    const struct {
      const char* name;
      void (*words_go)();
    } status_lines[] = {
        {"its words on the status line", [] {}},
        {"its words forgotten by a load", [] { raster_display_forget_refusal(); }},
        {"the activity indicator's text in their place",
         [] { main_set_status_text(nullptr, "ZIP SuRF", 0); }},
    };
    for (const auto& line : status_lines) {
      SCOPED_TRACE(line.name);
      line.words_go();
      pass(c.band);
      EXPECT_EQ(picture_pixels(), 0) << "a band of the picture is drawn";
      EXPECT_TRUE(redraw_asked()) << "the picture refused before is not tried again";
      pass(whole);
      EXPECT_EQ(picture_pixels(), 0) << "a part of the picture is drawn";
      EXPECT_FALSE(redraw_asked()) << "the whole window's refusal asks again";
      EXPECT_EQ(frame.status(), words) << "the picture is out with nothing to say why";
    }
    // The rows can be had again: a band still draws nothing of the picture, and the
    // whole window it asks for draws it whole, its words gone.
    refused_row = -1;
    pass(c.band);
    EXPECT_EQ(picture_pixels(), 0) << "a band of the picture is drawn";
    EXPECT_TRUE(redraw_asked()) << "the picture stays out although its rows can be had";
    pass(whole);
    EXPECT_EQ(picture_pixels(), kW * kH) << "the picture is not back whole";
    EXPECT_FALSE(redraw_asked());
    EXPECT_EQ(frame.status(), "") << "its words stay although it is drawn";
  }
  // Drawn whole again, its bands are drawn as before.
  pass(whole);
  EXPECT_EQ(picture_pixels(), kW * kH);
  pass(bands[0].band);
  EXPECT_EQ(picture_pixels(), kW * kH);
  EXPECT_FALSE(redraw_asked());
  // Refused, then closed with no load after it: its words go with it.
  refused_row = 0;
  pass(whole);
  ASSERT_EQ(frame.status().rfind("Can't display  ", 0), 0u) << frame.status();
  made_.erase(std::find(made_.begin(), made_.end(), b));
  free_obj(&b);
  EXPECT_EQ(frame.status(), "");
}

// The reason is the line store's own for the row it refused to the pass, even when the
// swap's writes are allowed again by the time the picture is named (the store whose write
// failed was freed meanwhile, or its disk seemed to have room): the disk is named, not
// "not enough memory".
TEST_F(RasterDisplayImage, ARowRefusedByTheLineStoreIsNamedWithTheStoresReason) {
  const FrameTarget frame;
  bitmap_t* b = uniform(20, 24, 1, 33);
  bitmap_swap_out_line(b, 5);  // back from swap only when memory can be made for it
  ASSERT_EQ(bitmap_line_loaded(b, 5), 0);
  get_raster_display_hooks().image_line_hold = [](bitmap_t* img, int row, int overview, int*) {
    line_hold held(overview ? img->overview : img->lines, row, 1);
    if (!held) swap_retry_writes();  // the failure is over before the display says why
    return held;
  };
  line_store_set_write_fault(no_space);
  line_store_set_budget_probe(no_budget_every_line_aged);
  line_store_set_budget_interval(1);
  set_gblerr(0);
  raster_display_begin();
  EXPECT_EQ(raster_display_draw(b), 0);
  raster_display_end();
  line_store_set_budget_probe(nullptr);
  line_store_set_budget_interval(0);
  line_store_set_write_fault(nullptr);
  swap_retry_writes();
  set_gblerr(0);
  EXPECT_EQ(at(0, 0), rgb(200, 200, 200)) << "drawn in part";
  const std::string says = frame.status();
  EXPECT_EQ(says.rfind("Can't display  ", 0), 0u) << says;
  EXPECT_NE(says.find("(Swap files cannot be written in "), std::string::npos) << says;
  EXPECT_NE(says.find(": no space left on the disk)"), std::string::npos) << says;
}

// The user-interface thread resizes the window after the pass took its copy of the
// view and before the pass judges what the window shows, on a thread of its own (as
// the user's resize may fall anywhere in a pass). The pass waits for it through a
// relaxed flag, which orders nothing for ThreadSanitizer: a read by the pass of what the
// resize writes (the window's size, its page) is reported as the race it is.
class ResizeDuringPass {
 public:
  ResizeDuringPass(mapwin_t* win, int width, int height)
      : thread_([this, win, width, height] {
          mapwin_set_size(win, width, height);
          resized_.store(true, std::memory_order_relaxed);
        }) {}
  ~ResizeDuringPass() { thread_.join(); }
  // True once the resize is done, within a bound.
  bool wait() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!resized_.load(std::memory_order_relaxed))
      if (std::chrono::steady_clock::now() > until) return false;
      else std::this_thread::yield();
    return true;
  }

 private:
  std::atomic<bool> resized_{false};
  std::thread thread_;
};

// Whether a picture is drawn whole where the window shows it (which takes the words of
// its refusal off the status line), or is a picture refused before that a part of the
// window leaves out, is judged at the size the pass took with its copy of the view: a
// window grown meanwhile shows more of the picture, a window shrunk less, and the pass
// the resize asks for judges that size. The pass reads nothing the resize writes
// (ThreadSanitizer reports the race otherwise).
TEST_F(RasterDisplayImage, APictureDrawnWholeIsJudgedAtTheSizeThePassDrawsFor) {
  const FrameTarget frame;
  // Larger than the rectangle drawn (the surface): at a page of the surface's size the
  // rectangle holds all of the picture the window shows, at a larger page it does not.
  bitmap_t* b = uniform(60, 50, 1, 33);
  static int refused_row;
  get_raster_display_hooks().image_line_hold = [](bitmap_t* img, int row, int overview, int*) {
    if (!overview && row == refused_row) return line_hold();
    return line_hold(overview ? img->overview : img->lines, row, 1);
  };
  const struct {
    const char* name;
    int width, height;       // of the window as the pass starts
    int resized_w, resized_h;  // during the pass
    bool whole;                // drawn whole where the window shows it, its words gone
  } cases[] = {{"grown during the pass", kW, kH, 80, 60, true},
               {"shrunk during the pass", 80, 60, kW, kH, false},
               {"kept its size", kW, kH, kW, kH, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mapwin_set_size(win_, c.width, c.height);
    // An earlier pass could not draw the picture: its words are on the status line.
    raster_display_forget_refusal();
    refused_row = 5;
    ASSERT_EQ(compose({b}), 0);
    const std::string said = frame.status();
    ASSERT_EQ(said.rfind("Can't display  ", 0), 0u) << said;
    refused_row = -1;
    win_->redraw_needed = 0;
    {
      const pane_view_copies views;  // the pass's view, taken as it starts
      ResizeDuringPass resize(win_, c.resized_w, c.resized_h);
      ASSERT_TRUE(resize.wait()) << "the resize did not come within the bound";
      ASSERT_EQ(compose({b}), 0);
    }
    // A pass of a part of the window leaves out the picture it refused before, and
    // asks for the whole window, where it is tried again.
    EXPECT_EQ(at(kW - 1, kH - 1) == rgb(33, 33, 33), c.whole) << "drawn: " << at(kW - 1, kH - 1);
    EXPECT_EQ(frame.status(), c.whole ? "" : said);
    EXPECT_EQ(win_->redraw_needed != 0, !c.whole) << "the whole window is asked for";
  }
}

// The default reader loads a row that is not in memory only when no command waits.
TEST_F(RasterDisplayImage, DefaultReaderYieldsWhileWorkIsPending) {
  bitmap_t* b = nullptr;
  obj_new_registered(CLS_BITMAP, &b);
  made_.push_back(b);
  ASSERT_EQ(alloc_bitmap(b, 4, 4, 1, 0), 0);
  set_graylevel_lut(b);
  ASSERT_EQ(bitmap_line_loaded(b, 0), 0);
  static bool pending = true;
  visible_hooks h = visible_get_hooks();
  h.work_pending = [] { return pending ? 1 : 0; };
  visible_set_hooks(&h);
  raster_display_begin();
  EXPECT_EQ(raster_display_draw(b), 1);
  pending = false;
  EXPECT_EQ(raster_display_draw(b), 0);
  raster_display_end();
  EXPECT_EQ(at(0, 0), 0u);  // rows of zeros loaded and drawn
  pending = true;
  raster_display_begin();
  EXPECT_EQ(raster_display_draw(b), 0);  // now in memory: no need to give way
  raster_display_end();
}

// Every reading of the memory budget finds none left and every line aged: each line
// brought in then evicts every line not held, as a tight budget does on a large image.
double nothing_and_every_line_aged() {
  line_store_set_generation(filemobj_generation() + 10);
  return -1e15;
}

// Brings lines of `image` into memory one after another, on a thread of its own, until
// told to stop: each of them evicts what the display has not held.
class LineLoader {
 public:
  explicit LineLoader(bitmap_t* image)
      : thread_([this, image] {
          for (int64_t i = 0; !stop_.load(); ++i) {
            const int64_t row = i % image->height;
            filemobj_get_line(image->lines, row, 0);
            filemobj_release_line(image->lines, row);
          }
        }) {}
  ~LineLoader() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Rows held by the display survive the eviction that fetching the next rows causes: the
// rows of each block mean are in hand together while every row brought in, by the
// display or by another thread, evicts every line not held. The picture is the exact
// means, the plain samples and the symbol copy of the image (AddressSanitizer stops at
// any read of a row freed meanwhile).
TEST_F(RasterDisplayImage, HeldRowsSurviveTheEvictionThatTheNextRowsCause) {
  config_set("NB_LINES_MEAN_IMAGE_DISPLAY", "10");
  const auto value = [](int x, int y, int) { return (5 * x + 3 * y) & 255; };
  bitmap_t* b = make_bitmap(2 * kW, 10 * kH, 1, value);
  bitmap_t* other = uniform(64, 200, 1, 9);
  const uint64_t released = filemobj_released_lines();
  line_store_set_budget_probe(nothing_and_every_line_aged);
  LineLoader loader(other);
  constexpr int kRounds = 12;  // enough rows brought in to read the budget many times
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    filemobj_write_all(b->lines);  // every row comes back from swap: each fetch loads
    surface_ = plat::Surface(kW, kH, 0xFF123456u);
    set_mapping(0.5, 0.1, 0, 0);  // 2 columns by 10 rows a screen pixel: block means
    ASSERT_EQ(compose({b}), 0);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        int sum = 0;
        for (int r = 10 * y; r < 10 * y + 10; ++r) sum += value(2 * x, r, 0) + value(2 * x + 1, r, 0);
        wrong += at(x, y) != rgb(sum / 20, sum / 20, sum / 20);
      }
    EXPECT_EQ(wrong, 0);
    set_mapping(1, 1, 0, 0);  // plain samples
    ASSERT_EQ(compose({b}), 0);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) wrong += at(x, y) != rgb(value(x, y, 0), value(x, y, 0), value(x, y, 0));
    EXPECT_EQ(wrong, 0);
    uint32_t* copy = nullptr;
    int size[2] = {0, 0};
    ASSERT_EQ(symbol_bitmap_prepare(b, 0, 8, 30, 0, &copy, size), 0);
    int copy_wrong = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 8; ++x) {
        const int v = value(10 * x + 5, 10 * y + 5, 0);
        copy_wrong += (copy[y * 8 + x] & 0xFFFFFFu) != rgb(v, v, v);
      }
    free_mem(&copy);
    EXPECT_EQ(copy_wrong, 0);
  }
  // The rows were brought in again and again, each time evicting others.
  EXPECT_GT(filemobj_released_lines() - released, uint64_t(kRounds * 10 * kH));
}

}  // namespace
