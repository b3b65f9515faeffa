// The view a redraw pass draws with: the copies of every pane's page, mapping and colour
// rules that a pass takes at its start stay what the pass's thread sees until the pass
// ends, whatever the user changes meanwhile on another thread (resize, zoom, fit, scroll,
// negative, monochrome), while every other thread sees the change at once; clipping to
// the page follows the pass's copy, and a pane made during the pass is read as it is.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "map/extent_map.h"
#include "map/redraw.h"
#include "map/view_set.h"
#include "tests/map/mapwin_fixture.h"

namespace {

using mapwin_test::MapWinFixture;

class PaneView : public MapWinFixture {};

void expect_page(extent_t page, double width, double height) {
  EXPECT_DOUBLE_EQ(page.xmin, 0.0);
  EXPECT_DOUBLE_EQ(page.xmax, width);
  EXPECT_DOUBLE_EQ(page.ymin, 0.0);
  EXPECT_DOUBLE_EQ(page.ymax, height);
}

// What every view-state routine answers about one window and its pane.
struct seen_view {
  pane_view pane;
  screen_mapping window_map;
  view_colours window_colours;
  int monochrome;
  uint32_t mono_colour;
  int negative;
};

seen_view look(mapwin_t* win) {
  seen_view s{};
  s.pane = pane_view_of(win->pane);
  s.window_map = mapwin_mapping(win);
  s.window_colours = mapwin_colour_rules(win);
  mapwin_get_colours(win, &s.monochrome, &s.mono_colour);
  s.negative = mapwin_get_background_mode(win);
  return s;
}

// Field by field, each byte for byte (none of these records has padding inside).
template <class T> bool bytes_equal(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same(const seen_view& a, const seen_view& b) {
  return bytes_equal(a.pane.page, b.pane.page) && bytes_equal(a.pane.map, b.pane.map) &&
         bytes_equal(a.pane.colours, b.pane.colours) && bytes_equal(a.window_map, b.window_map) &&
         bytes_equal(a.window_colours, b.window_colours) && a.monochrome == b.monochrome &&
         a.mono_colour == b.mono_colour && a.negative == b.negative;
}

// What the user does to the window, from the user-interface thread.
struct view_change {
  const char* name;
  std::function<void(mapwin_t*)> apply;
};

const view_change kChanges[] = {
    {"resize", [](mapwin_t* w) { mapwin_set_size(w, 800, 600); }},
    {"zoom keys", [](mapwin_t* w) { view_set_image_scale(w, 1.5, 1.5, 1); }},
    {"fit", [](mapwin_t* w) { view_fit_all(w, 0.0); }},
    {"double click", [](mapwin_t* w) { view_zoom_at(w, 40, 30, 2.0); }},
    {"scroll",
     [](mapwin_t* w) {
       mapwin_scroll_by(w, 25, -10);
       mapwin_apply_scroll(w);
     }},
    {"negative", [](mapwin_t* w) { mapwin_set_background_mode(w, 1); }},
    {"monochrome", [](mapwin_t* w) { mapwin_set_colours(w, 1, colour_word(255, 0, 0)); }},
};

TEST_F(PaneView, APassKeepsThePageItStartedWithAndClipsToIt) {
  mapwin_t* win = window(300, 200);
  pane_t* pane = win->pane;
  pane->map = screen_mapping{0.0, 0.0, 1.0, 1.0};
  const extent_t world{250.0, 500.0, 150.0, 400.0, 0.0};
  {
    const pane_view_copies pass;
    mapwin_set_size(win, 640, 480);
    expect_page(pane_page(pane), 300.0, 200.0);
    extent_t clipped{};
    EXPECT_EQ(world_to_screen_clipped(pane, world, &clipped), 1);
    EXPECT_DOUBLE_EQ(clipped.xmax, 300.0);
    EXPECT_DOUBLE_EQ(clipped.ymax, 200.0);
    pane->current = extent_t{250.0, 500.0, 150.0, 400.0, 0.0};
    EXPECT_EQ(pane_clip_to_page(pane), 1);
    EXPECT_DOUBLE_EQ(mapwin_test::v(pane->current.xmax), 300.0);
    EXPECT_DOUBLE_EQ(mapwin_test::v(pane->current.ymax), 200.0);
  }
  // The next pass draws with the new page.
  expect_page(pane_page(pane), 640.0, 480.0);
  extent_t clipped{};
  EXPECT_EQ(world_to_screen_clipped(pane, world, &clipped), 1);
  EXPECT_DOUBLE_EQ(clipped.xmax, 500.0);
  EXPECT_DOUBLE_EQ(clipped.ymax, 400.0);
  EXPECT_EQ(pane_page(nullptr).xmax, 0.0);
}

// A zoom during the pass leaves the pass mapping and clipping with the old scale.
TEST_F(PaneView, APassMapsWithTheMappingItStartedWith) {
  set_data(0.0, 100.0, 0.0, 100.0);
  mapwin_t* win = window(300, 200);
  ASSERT_EQ(view_fit_all(win, 0.0), 1);
  const screen_mapping before = pane_mapping(win->pane);
  const extent_t world{40.0, 50.0, 40.0, 50.0, 0.0};
  extent_t old_screen{};
  ASSERT_EQ(world_to_screen_clipped(win->pane, world, &old_screen), 1);
  extent_t during{}, after{};
  {
    const pane_view_copies pass;
    ASSERT_EQ(view_set_image_scale(win, 2.0, 2.0, 1), 1);
    EXPECT_TRUE(bytes_equal(pane_mapping(win->pane), before));
    world_to_screen_clipped(win->pane, world, &during);
  }
  world_to_screen_clipped(win->pane, world, &after);
  EXPECT_TRUE(bytes_equal(during, old_screen));
  EXPECT_DOUBLE_EQ(after.xmax - after.xmin, 2.0 * (old_screen.xmax - old_screen.xmin));
}

// Each change, made on another thread while a pass runs: the pass sees what it started
// with to its end, the other thread sees the change at once, and so does the next pass.
TEST_F(PaneView, AChangeOnAnotherThreadLeavesThePassItsView) {
  set_data(0.0, 100.0, 0.0, 100.0);
  for (const view_change& change : kChanges) {
    SCOPED_TRACE(change.name);
    mapwin_t* win = window(300, 200);
    ASSERT_EQ(view_fit_all(win, 0.0), 1);
    ASSERT_EQ(view_set_image_scale(win, 0.5, 0.5, 1), 1);  // away from the fit
    const seen_view before = look(win);
    std::mutex m;
    std::condition_variable cv;
    int step = 0;
    std::optional<seen_view> during, next_pass;
    std::thread pass_thread([&] {
      {
        const pane_view_copies pass;
        {
          std::unique_lock<std::mutex> lock(m);
          step = 1;
          cv.notify_all();
          cv.wait(lock, [&] { return step == 2; });
        }
        during = look(win);
      }
      const pane_view_copies pass;
      next_pass = look(win);
    });
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return step == 1; });
    }
    // The user-interface thread, while the pass runs.
    change.apply(win);
    const seen_view changed = look(win);
    EXPECT_FALSE(same(changed, before));
    {
      std::lock_guard<std::mutex> lock(m);
      step = 2;
    }
    cv.notify_all();
    pass_thread.join();
    ASSERT_TRUE(during && next_pass);
    EXPECT_TRUE(same(*during, before));
    EXPECT_TRUE(same(*next_pass, changed));
  }
}

// A pane the pass did not copy (made during the pass) is read as it stands, changes
// included; a copied one is not, whoever changes it.
TEST_F(PaneView, APaneMadeDuringAPassIsReadAsItStands) {
  mapwin_t* first = window(300, 200);
  const pane_view_copies pass;
  mapwin_t* later = window(120, 90);
  expect_page(pane_page(later->pane), 120.0, 90.0);
  for (mapwin_t* win : {first, later}) {
    mapwin_set_background_mode(win, 1);
    mapwin_set_colours(win, 1, colour_word(0, 0, 255));
    mapwin_set_size(win, 50, 40);
  }
  EXPECT_EQ(mapwin_get_background_mode(later), 1);
  EXPECT_EQ(mapwin_colour_rules(later).mono_colour, colour_word(0, 0, 255));
  expect_page(pane_page(later->pane), 50.0, 40.0);
  EXPECT_EQ(mapwin_get_background_mode(first), 0);
  EXPECT_EQ(mapwin_colour_rules(first).monochrome, 0);
  expect_page(pane_page(first->pane), 300.0, 200.0);
  EXPECT_EQ(mapwin_colour_rules(nullptr).inverse, 0);
  EXPECT_EQ(pane_view_of(nullptr).map.scale_x, 0.0);
}

// A thread that runs no pass (the load task, the print task, the ECW worker) reads the
// view under its writers' lock while the user zooms back and forth and toggles the
// display settings: every mapping it reads is one the user set, never a mix of two.
TEST_F(PaneView, OtherThreadsReadWholeMappingsWhileTheUserChangesThem) {
  set_data(0.0, 100.0, 0.0, 100.0);
  mapwin_t* win = window(300, 200);
  ASSERT_EQ(view_fit_all(win, 0.0), 1);
  const screen_mapping a = mapwin_mapping(win);
  ASSERT_EQ(view_zoom_at(win, 100, 50, 2.0), 1);
  const screen_mapping b = mapwin_mapping(win);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, mixed{0};
  std::thread reader([&] {
    while (!stop.load()) {
      for (const screen_mapping m : {pane_mapping(win->pane), mapwin_mapping(win), pane_view_of(win->pane).map})
        if (!bytes_equal(m, a) && !bytes_equal(m, b)) ++mixed;
      mapwin_colour_rules(win);
      ++reads;
    }
  });
  for (int i = 0; i < 2000 || reads.load() < 100; ++i) {
    view_fit_all(win, 0.0);
    mapwin_set_background_mode(win, i & 1);
    view_zoom_at(win, 100, 50, 2.0);
    mapwin_set_colours(win, i & 1, colour_word(i & 255, 0, 0));
  }
  stop.store(true);
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
