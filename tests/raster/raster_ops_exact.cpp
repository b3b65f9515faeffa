// Quarter turns and resampling give exactly the bytes their definitions say, for every
// kind of picture the readers make (three planes of colour, grey levels, palette
// indices, one bit per pixel as grey levels and as indices), in both directions, on
// shapes that span several blocks of output lines and on one-pixel edges.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "geodesy/xform.h"
#include "raster/raster_ops.h"
#include "tests/raster/image_load_fixture.h"

namespace {

// A kind of picture: its planes, depth and tables, and the sample it holds at (x, y) of
// plane p (zeros included, which resampling writes as `zero_as`).
struct kind {
  const char* name;
  int planes;
  int bits;
  uint8_t (*sample)(int x, int y, int p);
  void (*tables)(bitmap_t* b);  // null: grey levels (identity tables)
  uint8_t zero_as;              // what resampling writes for a copied 0
};

uint8_t colour(int x, int y, int p) {
  return (x + 2 * y + p) % 11 == 0 ? 0 : uint8_t(x * 7 + y * 13 + p * 101 + 1);
}
uint8_t grey(int x, int y, int) { return (x * 3 + y) % 9 == 0 ? 0 : uint8_t(x * 5 + y * 17); }
uint8_t index_of(int x, int y, int) { return uint8_t((x + 3 * y) % 23); }
uint8_t bilevel_grey(int x, int y, int) { return ((x / 3 + y / 2) % 2) ? 255 : 0; }
uint8_t bilevel_index(int x, int y, int) { return uint8_t((x / 2 + y / 3) % 2); }

// A palette whose entry 7 repeats entry 0's colour: resampling writes a copied 0 as 7.
void palette_tables(bitmap_t* b) {
  for (int i = 0; i < 256; ++i) {
    b->lut_r[i] = uint8_t(i * 3), b->lut_g[i] = uint8_t(255 - i), b->lut_b[i] = uint8_t(i * 7 + 40);
  }
  b->lut_r[7] = b->lut_r[0], b->lut_g[7] = b->lut_g[0], b->lut_b[7] = b->lut_b[0];
}

// Black and white, and black again at 2: resampling writes a copied 0 as 2.
void bilevel_tables(bitmap_t* b) {
  for (int i = 0; i < 256; ++i) b->lut_r[i] = b->lut_g[i] = b->lut_b[i] = 200;
  b->lut_r[0] = b->lut_g[0] = b->lut_b[0] = 0;
  b->lut_r[1] = b->lut_g[1] = b->lut_b[1] = 255;
  b->lut_r[2] = b->lut_g[2] = b->lut_b[2] = 0;
}

const kind kKinds[] = {
    {"RGB", 3, 8, colour, nullptr, 1},
    {"grey", 1, 8, grey, nullptr, 1},
    {"palette", 1, 8, index_of, palette_tables, 7},
    {"1 bit as grey levels", 1, 1, bilevel_grey, nullptr, 1},
    {"1 bit as indices", 1, 1, bilevel_index, bilevel_tables, 2},
};

struct shape {
  int width, height;
};

// Several blocks of output lines each way, and the one-pixel edges.
const shape kShapes[] = {{600, 203}, {203, 600}, {1, 1}, {1, 300}, {300, 1}};

// The operations: a quarter turn by direction (1 counter-clockwise, any other value
// clockwise), or resampling (direction -1).
constexpr int kResample = -1;
const int kOperations[] = {1, 2, 0, kResample};

std::string label(const kind& k, const shape& s, int op) {
  return std::string(k.name) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) +
         (op == kResample ? " resampled" : " turned " + std::to_string(op));
}

// The sample of plane p at output (x, y) of a quarter turn of a picture of kind k and
// shape s: line j of the turned picture is column j read upwards (clockwise), or column
// width-1-j read downwards (counter-clockwise).
uint8_t turned(const kind& k, const shape& s, int direction, int x, int y, int p) {
  return direction == 1 ? k.sample(s.width - 1 - y, x, p) : k.sample(y, s.height - 1 - x, p);
}

class RasterOpsExact : public raster_test::ImageLoadTest {
 protected:
  void SetUp() override {
    ImageLoadTest::SetUp();
    xform_make_rotation(0.5, &turn_);
    ASSERT_NE(turn_, nullptr);
  }
  void TearDown() override {
    line_store_set_budget_probe(nullptr);
    free_obj(&turn_);
    ImageLoadTest::TearDown();
  }

  // A picture of the kind and shape, freed by the fixture.
  bitmap_t* picture(const kind& k, const shape& s) {
    bitmap_t* b = new_image(s.width, s.height, k.planes);
    if (!b) return nullptr;
    b->bits_per_sample = k.bits;
    b->samples_per_pixel = 1;
    if (k.tables) k.tables(b);
    for (int y = 0; y < s.height; ++y)
      for (int p = 0; p < k.planes; ++p) {
        uint8_t* line = get_img_line_adr(b, y, p);
        for (int x = 0; line && x < s.width; ++x) line[x] = k.sample(x, y, p);
      }
    return b;
  }

  // The turned or resampled picture (the caller frees it).
  bitmap_t* operate(bitmap_t* b, int op) {
    return op == kResample ? image_transform_to(b, turn_, XK_LINEAR2D, nullptr)
                           : image_rotate(b, op, nullptr);
  }

  // Every byte of `out` is the one its definition gives.
  void expect_defined_bytes(const kind& k, const shape& s, int op, bitmap_t* out) {
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(val(out->planes), k.planes);
    extent_t world{0, double(s.width), 0, double(s.height), 0};
    double sx = 0, sy = 0;
    if (op == kResample) {
      ASSERT_EQ(val(out->width), int(s.width * 1.4142135623730951));
      ASSERT_EQ(val(out->height), int(s.height * 1.4142135623730951));
      xform_extent(turn_, XK_LINEAR2D, 0, &world);
      sx = (world.xmax - world.xmin) / val(out->width);
      sy = (world.ymax - world.ymin) / val(out->height);
    } else {
      ASSERT_EQ(val(out->width), s.height);
      ASSERT_EQ(val(out->height), s.width);
    }
    int wrong = 0;
    for (int y = 0; y < val(out->height); ++y)
      for (int p = 0; p < k.planes; ++p) {
        const uint8_t* line = image_line(out, y, p);
        ASSERT_NE(line, nullptr) << "line " << y;
        for (int x = 0; x < val(out->width); ++x) {
          int want = 0;
          if (op != kResample) {
            want = turned(k, s, op, x, y, p);
          } else {
            double px = world.xmin + x * sx, py = world.ymin + y * sy;
            xform_inverse_2d(turn_, XK_LINEAR2D, &px, &py);
            if (px >= 0 && px < s.width && py >= 0 && py < s.height) {
              const uint8_t v = k.sample(int(px), int(py), p);
              want = v == 0 ? k.zero_as : v;
            }
          }
          if (line[x] != want && wrong++ == 0)
            ADD_FAILURE() << "(" << x << ", " << y << ") plane " << p << " is " << int(line[x])
                          << ", not " << want;
        }
      }
    EXPECT_EQ(wrong, 0);
  }

  xform_linear2d_t* turn_ = nullptr;
};

TEST_F(RasterOpsExact, EveryKindDirectionAndShapeGivesTheDefinedBytes) {
  for (const kind& k : kKinds)
    for (const shape& s : kShapes)
      for (const int op : kOperations) {
        SCOPED_TRACE(label(k, s, op));
        bitmap_t* b = picture(k, s);
        ASSERT_NE(b, nullptr);
        bitmap_t* out = operate(b, op);
        expect_defined_bytes(k, s, op, out);
        free_obj(&out);
      }
}

// A memory budget below nothing, and every line aged past the floor each time the line
// store reads the budget (every 256 lines it brings into memory): the next line loaded
// then evicts every line loaded before, those of the source included, so that the
// operation reads the source lines it needs again from swap as it goes, and loses them
// again while it still reads others. A
// source line address kept across such a load would be read after its block was freed
// (which the address sanitizer reports); the bytes stay the defined ones.
//
// A turn reads its source over and over only in blocks, which it takes when the source
// and its turn fit in the budget as the raster operations read it (beyond, it goes
// through tiles, reading the source once: turn_budget.cpp). Its budget is read once,
// and the line store may meet a tighter one meanwhile (other pictures, other threads):
// here the operations read one just above the source and its turn, so that the turn
// goes in blocks holding about half the source's lines at once.
double nothing() { return -1e15; }
double source_and_turn_just_fit() { return 2.2 * 300 * 600 * 3; }

double nothing_and_every_line_aged() {
  line_store_set_generation(filemobj_generation() + 10);
  return -1e15;
}

TEST_F(RasterOpsExact, SourceLinesEvictedMidwayAreReadAgain) {
  const kind& rgb = kKinds[0];
  const shape s{300, 600};  // a turn of three blocks; each read of the source evicts
  for (const int op : kOperations) {
    SCOPED_TRACE(label(rgb, s, op));
    bitmap_t* b = picture(rgb, s);
    ASSERT_NE(b, nullptr);
    const uint64_t released = filemobj_released_lines();
    line_store_set_budget_probe(nothing_and_every_line_aged);
    // Resampling: the fewest source lines held at once.
    raster_ops_set_budget_probe(op == kResample ? nothing : source_and_turn_just_fit);
    bitmap_t* out = operate(b, op);
    raster_ops_set_budget_probe(nullptr);
    line_store_set_budget_probe(nullptr);
    ASSERT_NE(out, nullptr);
    // An output line is brought into memory at most three times (filled, read, written
    // back): lines freed beyond those and the source's own are source lines freed
    // again after they were read again.
    EXPECT_GT(filemobj_released_lines() - released, uint64_t(s.height + 3 * val(out->height)));
    expect_defined_bytes(rgb, s, op, out);
    free_obj(&out);
    made_.erase(std::find(made_.begin(), made_.end(), b));  // each case starts afresh
    free_obj(&b);
  }
}

}  // namespace
