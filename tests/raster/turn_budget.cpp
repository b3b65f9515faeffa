// Quarter turns, vertical mirrors and copies of pictures ten times the memory budget,
// whose lines wait in swap as those of a picture larger than memory do. Each gives the
// very bytes its definition gives (those of an ample budget: raster_ops_exact.cpp) and
// reads the swap files back at most four times the picture's bytes (a turn in blocks
// read the whole source back for every block of turned lines). A line the line store
// cannot give fails the operation, leaving nothing made, instead of a hole in the
// picture; the program's closing stops it; the turn's progress runs through both of its
// passes.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/command_hooks.h"
#include "core/line_store.h"
#include "core/object.h"
#include "core/record_pool.h"
#include "raster/raster_ops.h"
#include "tests/raster/image_load_fixture.h"

namespace {

using raster_test::pattern;

enum class op { anticlockwise, clockwise, mirror, copy };
const op kOps[] = {op::anticlockwise, op::clockwise, op::mirror, op::copy};

const char* name_of(op o) {
  switch (o) {
    case op::anticlockwise: return "turned counter-clockwise";
    case op::clockwise: return "turned clockwise";
    case op::mirror: return "mirrored";
    case op::copy: return "copied";
  }
  return "";
}

bitmap_t* operate(bitmap_t* b, op o, bitmap_t** out = nullptr) {
  switch (o) {
    case op::anticlockwise: return image_rotate(b, 1, out);
    case op::clockwise: return image_rotate(b, 2, out);
    case op::mirror: return image_flip_vertical(b, out);
    case op::copy: return image_copy(b, out);
  }
  return nullptr;
}

// The sample at (x, y) of plane p of the operation's output, for a source of w x h
// holding the pattern.
uint8_t defined(op o, int w, int h, int x, int y, int p) {
  switch (o) {
    case op::anticlockwise: return pattern(w - 1 - y, x, p);
    case op::clockwise: return pattern(y, h - 1 - x, p);
    case op::mirror: return pattern(x, h - 1 - y, p);
    case op::copy: return pattern(x, y, p);
  }
  return 0;
}

// The memory the process may still take, the line store's lines included: the budget
// the line store and the raster operations read. When `tight`, every reading (the line
// store reads it at each line it allocates) ages every line past the floor of the
// youngest generations, so that the budget alone says what stays in memory, as it does
// for a picture far larger than that floor. The line store's `readings` are counted;
// at reading `act_at` (0: never), `act` runs.
struct squeeze_state {
  double room = 0;
  bool tight = false;
  int64_t readings = 0;
  int64_t act_at = 0;
  void (*act)() = nullptr;
};
squeeze_state g_squeeze;

double room_left() { return g_squeeze.room - double(line_store_held_bytes()); }

double line_store_room() {
  if (++g_squeeze.readings == g_squeeze.act_at && g_squeeze.act) g_squeeze.act();
  if (g_squeeze.tight) line_store_set_generation(filemobj_generation() + 10);
  return room_left();
}

void squeeze(double room, bool tight) {
  g_squeeze.room = room;
  g_squeeze.tight = tight;
  raster_ops_set_budget_probe(room_left);
  line_store_set_budget_probe(line_store_room);
  line_store_set_budget_interval(1);
}

void lift() {
  raster_ops_set_budget_probe(nullptr);
  line_store_set_budget_probe(nullptr);
  line_store_set_budget_interval(0);
  g_squeeze = squeeze_state{};
}

// What a line store does when it cannot give a line: null, with gblerr 1 (here set
// while it reads the budget before it allocates the line, which makes that load fail).
void refuse_the_line() { set_gblerr(ERR_MEMORY); }
void close_the_program() { app_set_closing(1); }

int store_count() {
  int n = 0;
  obj_class_count(kLineStoreClass, &n);
  return n;
}

// The progress shown: the text, and done and total of the bar.
struct progress_note {
  std::string text;
  int64_t done, total;
};
std::vector<progress_note> g_progress;
void note_progress(const char* text, int64_t done, int64_t total) { g_progress.push_back({text, done, total}); }
// A reader file's position: a turn reads none, and showed 0% by it for its whole length.
int g_file_positions = 0;
void note_file_position(const char*) { ++g_file_positions; }

class TurnBudget : public raster_test::ImageLoadTest {
 protected:
  void SetUp() override {
    ImageLoadTest::SetUp();
    g_squeeze = squeeze_state{};
    g_progress.clear();
  }
  void TearDown() override {
    lift();
    get_command_hooks().progress_image = nullptr;
    get_command_hooks().progress_file_position = nullptr;
    ImageLoadTest::TearDown();
  }

  // A picture of the pattern whose lines are all in swap, out of memory.
  bitmap_t* swapped_picture(int w, int h, int planes) {
    bitmap_t* b = new_image(w, h, planes);
    if (!b) return nullptr;
    filemobj_write_all(b->lines);
    for (int y = 0; y < h; ++y) EXPECT_FALSE(bitmap_line_loaded(b, y)) << y;
    return b;
  }

  void forget(bitmap_t* b) {
    made_.erase(std::find(made_.begin(), made_.end(), b));
    free_obj(&b);
  }

  // Every byte of the output is the one its definition gives.
  void expect_defined_bytes(op o, int w, int h, int planes, bitmap_t* out) {
    const bool turn = o == op::anticlockwise || o == op::clockwise;
    ASSERT_EQ(val(out->width), turn ? h : w);
    ASSERT_EQ(val(out->height), turn ? w : h);
    ASSERT_EQ(val(out->planes), planes);
    int wrong = 0;
    for (int y = 0; y < val(out->height); ++y)
      for (int p = 0; p < planes; ++p) {
        const uint8_t* line = image_line(out, y, p);
        ASSERT_NE(line, nullptr) << "line " << y;
        for (int x = 0; x < val(out->width); ++x)
          if (line[x] != defined(o, w, h, x, y, p) && wrong++ == 0)
            ADD_FAILURE() << "(" << x << ", " << y << ") plane " << p << " is " << int(line[x]) << ", not "
                          << int(defined(o, w, h, x, y, p));
      }
    EXPECT_EQ(wrong, 0);
  }

  // The line store's budget readings during the operation on a fresh picture.
  int64_t readings_of(op o, int w, int h, int planes, bool tight) {
    bitmap_t* b = swapped_picture(w, h, planes);
    squeeze(tight ? double(w) * h * planes / 10 : 1e12, tight);
    const int64_t before = g_squeeze.readings;
    bitmap_t* out = operate(b, o);
    const int64_t n = g_squeeze.readings - before;
    lift();
    EXPECT_NE(out, nullptr);
    free_obj(&out);
    forget(b);
    return n;
  }
};

struct shape {
  int w, h, planes;
};

// Several bands and blocks of a turn beyond the budget each way, neither a multiple of
// eight source lines, and pictures smaller than a block; one plane and three. The first
// two have tiles cut down to the line pool's largest line on both sides, the wide and
// short one on its long side alone.
const shape kShapes[] = {{1100, 700, 3}, {2001, 1201, 1}, {9000, 24, 3}, {7, 5, 3}, {1, 300, 1}, {300, 1, 3}};

TEST_F(TurnBudget, APictureTenTimesTheBudgetGivesItsBytesReadingItsSwapFourTimesAtMost) {
  for (const shape& s : kShapes)
    for (const op o : kOps) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + "x" + std::to_string(s.planes) + " " +
                   name_of(o));
      bitmap_t* b = swapped_picture(s.w, s.h, s.planes);
      ASSERT_NE(b, nullptr);
      const double bytes = double(s.w) * s.h * s.planes;
      squeeze(bytes / 10, true);
      const double read_before = swap_read_bytes();
      bitmap_t* out = operate(b, o);
      const double read = swap_read_bytes() - read_before;
      lift();
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(get_gblerr(), 0);
      EXPECT_LE(read, 4 * bytes);
      expect_defined_bytes(o, s.w, s.h, s.planes, out);
      free_obj(&out);
      forget(b);
    }
}

struct stop_case {
  const char* what;
  void (*act)();
  int code;
};

// With an ample budget (the turn in blocks) and a tight one (through tiles), at the
// first line the operation brings into memory and half-way: the operation returns null,
// *out null, with the code, and leaves no image and no line store behind.
TEST_F(TurnBudget, ALineRefusedOrTheProgramClosingStopsTheOperationLeavingNothing) {
  const stop_case cases[] = {{"a line refused", refuse_the_line, ERR_MEMORY},
                             {"the program closing", close_the_program, ERR_LOADING}};
  const shape s{800, 500, 3};  // two bands and two blocks beyond the budget
  for (const bool tight : {false, true})
    for (const op o : kOps) {
      const int64_t n = readings_of(o, s.w, s.h, s.planes, tight);
      ASSERT_GT(n, 1);
      for (const stop_case& c : cases)
        for (const int64_t at : {int64_t(1), n / 2}) {
          SCOPED_TRACE(std::string(tight ? "tight " : "ample ") + name_of(o) + ", " + c.what + " at reading " +
                       std::to_string(at) + " of " + std::to_string(n));
          bitmap_t* b = swapped_picture(s.w, s.h, s.planes);
          ASSERT_NE(b, nullptr);
          const int images = image_count(), stores = store_count();
          squeeze(tight ? double(s.w) * s.h * s.planes / 10 : 1e12, tight);
          g_squeeze.act = c.act;
          g_squeeze.act_at = g_squeeze.readings + at;
          bitmap_t* out = b;
          EXPECT_EQ(operate(b, o, &out), nullptr);
          EXPECT_EQ(out, nullptr);
          EXPECT_EQ(get_gblerr(), c.code);
          lift();
          set_gblerr(0);
          app_set_closing(0);
          EXPECT_EQ(image_count(), images);
          EXPECT_EQ(store_count(), stores);
          forget(b);
        }
    }
}

TEST_F(TurnBudget, AnOperationStartedWhileTheProgramClosesMakesNothing) {
  for (const bool tight : {false, true})
    for (const op o : kOps) {
      SCOPED_TRACE(std::string(tight ? "tight " : "ample ") + name_of(o));
      bitmap_t* b = swapped_picture(300, 200, 3);
      ASSERT_NE(b, nullptr);
      const int images = image_count(), stores = store_count();
      squeeze(tight ? 300.0 * 200 * 3 / 10 : 1e12, tight);
      app_set_closing(1);
      EXPECT_EQ(operate(b, o), nullptr);
      EXPECT_EQ(get_gblerr(), ERR_LOADING);
      app_set_closing(0);
      lift();
      set_gblerr(0);
      EXPECT_EQ(image_count(), images);
      EXPECT_EQ(store_count(), stores);
      forget(b);
    }
}

// "Rotation done/total", with the bar at done/total: one total, twice the turned
// picture's height (a pass each); from 0, never back, in steps of at most a quarter of
// it, to its last quarter. Nothing goes by a reader file's position.
TEST_F(TurnBudget, TheTurnsProgressRunsThroughBothPasses) {
  get_command_hooks().progress_image = note_progress;
  get_command_hooks().progress_file_position = note_file_position;
  g_file_positions = 0;
  for (const bool tight : {false, true})
    for (const op o : {op::anticlockwise, op::clockwise}) {
      SCOPED_TRACE(std::string(tight ? "tight " : "ample ") + name_of(o));
      bitmap_t* b = swapped_picture(1100, 700, 3);
      ASSERT_NE(b, nullptr);
      g_progress.clear();
      squeeze(tight ? 1100.0 * 700 * 3 / 10 : 1e12, tight);
      bitmap_t* out = operate(b, o);
      lift();
      ASSERT_NE(out, nullptr);
      free_obj(&out);
      forget(b);
      ASSERT_FALSE(g_progress.empty());
      int last = -1;
      for (const progress_note& note : g_progress) {
        SCOPED_TRACE(note.text);
        int done = -1, total = -1;
        ASSERT_EQ(std::sscanf(note.text.c_str(), "Rotation %d/%d", &done, &total), 2);
        EXPECT_EQ(note.done, done);
        EXPECT_EQ(note.total, total);
        EXPECT_EQ(total, 2 * 1100);
        EXPECT_GE(done, std::max(last, 0));
        EXPECT_LE(done - std::max(last, 0), total / 4);
        last = done;
      }
      EXPECT_GE(last, 2 * 1100 * 3 / 4);
    }
  EXPECT_EQ(g_file_positions, 0);
}

// The largest line of the line stores alive at each progress step of a turn: the tile
// store's lines are the turn's tiles.
int32_t g_largest_line = 0;
void note_largest_line(const char*, int64_t, int64_t) {
  for (obj_t* o = nullptr; obj_class_next(kLineStoreClass, &o);)
    g_largest_line = std::max(g_largest_line, filemobj_line_size(reinterpret_cast<filemobj_t*>(o)));
}

// A tile is no larger than the line pool's largest line, so that it is cut from the
// pool's blocks: a larger one was a heap block of its own, which the image viewer (it
// keeps its freed memory) mapped and faulted in at every tile written or read back.
// Tiles cut down on both sides and on the long side alone; the bytes stay exact.
TEST_F(TurnBudget, ATurnsTilesStayWithinTheLinePoolsLargestLine) {
  get_command_hooks().progress_image = note_largest_line;
  const shape shapes[] = {{1100, 700, 3}, {2001, 1201, 1}, {9000, 24, 3}};
  for (const shape& s : shapes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + "x" + std::to_string(s.planes));
    bitmap_t* b = swapped_picture(s.w, s.h, s.planes);
    ASSERT_NE(b, nullptr);
    g_largest_line = 0;
    squeeze(double(s.w) * s.h * s.planes / 10, true);
    bitmap_t* out = operate(b, op::anticlockwise);
    lift();
    ASSERT_NE(out, nullptr);
    // A store of lines longer than the source's and the turned picture's was seen.
    EXPECT_GT(g_largest_line, std::max(s.w, s.h) * s.planes);
    EXPECT_LE(size_t(g_largest_line), kPooledLineMax);
    expect_defined_bytes(op::anticlockwise, s.w, s.h, s.planes, out);
    free_obj(&out);
    forget(b);
  }
}

// The composition of two frames (from the bottom line up) stops at a line it cannot
// have, with the error set, instead of going on past a hole.
TEST_F(TurnBudget, ACompositionStopsAtALineRefused) {
  bitmap_t* base = new_image(40, 30, 1);
  bitmap_t* overlay = new_image(40, 30, 1);
  ASSERT_NE(overlay, nullptr);
  overlay->transparent[0] = 9;  // transparent everywhere: the base everywhere
  overlay->has_transparent = 1;
  for (int y = 0; y < 30; ++y) std::fill_n(get_img_line_adr(overlay, y, 0), 40, uint8_t(9));
  bitmap_t* dest = swapped_picture(40, 30, 1);
  ASSERT_NE(base, nullptr);
  ASSERT_NE(dest, nullptr);
  for (int y = 0; y < 30; ++y) {
    uint8_t* line = get_img_line_adr(base, y, 0);
    for (int x = 0; x < 40; ++x) line[x] = uint8_t(pattern(x, y, 0) + 1);
  }
  squeeze(1e12, false);
  g_squeeze.act = refuse_the_line;
  g_squeeze.act_at = g_squeeze.readings + 1;  // the destination's bottom line
  image_combine(base, overlay, dest);
  EXPECT_EQ(get_gblerr(), ERR_MEMORY);
  lift();
  set_gblerr(0);
  for (int y = 0; y < 29; ++y) {
    const uint8_t* line = image_line(dest, y, 0);
    ASSERT_NE(line, nullptr);
    for (int x = 0; x < 40; ++x) ASSERT_EQ(line[x], pattern(x, y, 0)) << x << " " << y;
  }
}

}  // namespace
