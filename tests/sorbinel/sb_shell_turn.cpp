// Quarter turns the raster operations refuse (the swap files' disk too small for the
// turned picture): the viewer keeps the picture it shows, pixel for pixel, clears the
// error, says why in the status line in the map program's words, and answers its keys
// afterwards; a photo whose EXIF orientation asks for a refused turn is shown unturned
// with the same note, and the note goes once a turn works or another picture is shown.
// A turn that ends because the viewer is closing says nothing. Keys typed during a turn
// act on the turned picture. While a turn runs the window keeps its picture painted,
// the progress window names the work, and an error met by the user-interface thread
// meanwhile does not drop the turned picture.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/error.h"
#include "core/line_store.h"
#include "map/mapwin.h"
#include "platform/ui/keys.h"
#include "platform/ui/paint.h"
#include "shell/framework/progress.h"
#include "raster/raster_ops.h"
#include "tests/sorbinel/sb_shell_fixture.h"
#include "tests/support/small_disk.h"

namespace {

using sb_test::ShellTest;

// The budget is used up, and the swap files' disk has 50 MB free where 256 MB are needed.
double nothing_left() { return 0.0; }

struct refused_turn {
  const char* name;
  const char* fixture;  // the shown file, under tests/fixtures/sorbinel
  const char* lang;     // LANG
  int key;              // the key that turns it; 0: its EXIF orientation turns it as it is shown
  bool closing;         // the viewer is closing while it turns
  const char* lead;     // the note's first words, before the file's name ("": nothing said)
  const char* reason;   // the note's words in brackets after the name
};

class ShellTurn : public ShellTest, public ::testing::WithParamInterface<refused_turn> {
 protected:
  void TearDown() override {
    raster_ops_set_budget_probe(nullptr);
    line_store_set_disk_free_probe(nullptr);
    app_set_closing(0);
    ShellTest::TearDown();
  }
  static void key(int vk) {
    tm_test::press_key(vk);
    drain();
  }
  // Every sample of every line of the image, in order.
  static std::vector<uint8_t> samples(bitmap_t* b) {
    std::vector<uint8_t> out;
    for (int y = 0; y < b->height; ++y)
      for (int p = 0; p < b->planes; ++p) {
        const uint8_t* line = get_img_line_adr(b, y, p);
        if (!line) return {};
        out.insert(out.end(), line, line + b->width);
      }
    return out;
  }
  // The document window's picture, row by row.
  static std::vector<uint32_t> document_picture() {
    std::vector<uint32_t> out;
    for (int y = 0; y < view()->height; ++y)
      for (int x = 0; x < view()->width; ++x) out.push_back(document_pixel(x, y));
    return out;
  }
  static std::string status_text() { return main_get_texts(sb().frame).status_text; }
  // The language of the texts (read once after each reset of the configuration).
  void language(const char* lang) {
    config_reset();
    config_temp_dir_set((dir_ + "swap/").c_str(), "s_");
    config_set("LANG", lang);
  }
};

void PrintTo(const refused_turn& c, std::ostream* os) { *os << c.name; }

TEST_P(ShellTurn, KeepsThePictureSaysWhyAndAnswersTheKeysAfterwards) {
  const refused_turn& c = GetParam();
  language(c.lang);
  raster_ops_set_budget_probe(nothing_left);
  line_store_set_disk_free_probe(tm_test::fifty_megabytes);
  start({copy_fixture(c.fixture)});
  drain();
  ASSERT_EQ(shown(), std::filesystem::path(c.fixture).filename().string());
  ASSERT_EQ(shown_images().size(), 1u);
  bitmap_t* image = shown_images()[0];
  const int width = image->width, height = image->height;
  const std::vector<uint8_t> pixels = samples(image);
  ASSERT_FALSE(pixels.empty());
  const std::vector<uint32_t> picture = document_picture();
  if (c.key) {
    app_set_closing(c.closing ? 1 : 0);
    key(c.key);
    app_set_closing(0);
  }

  // The picture stays as it was, and the error is gone.
  EXPECT_EQ(get_gblerr(), 0);
  ASSERT_EQ(shown(), std::filesystem::path(c.fixture).filename().string());
  ASSERT_EQ(shown_images().size(), 1u);
  EXPECT_EQ(shown_images()[0], image);
  EXPECT_EQ(int{image->width}, width);
  EXPECT_EQ(int{image->height}, height);
  EXPECT_EQ(samples(image), pixels);
  EXPECT_EQ(document_picture(), picture) << "the window's picture changed";
  const std::string note = *c.lead ? std::string(c.lead) + file_get_name(sb().current) + " (" + c.reason + ")" : "";
  if (*c.lead)
    EXPECT_EQ(status_text(), note);
  else
    EXPECT_EQ(status_text().find("turn"), std::string::npos) << status_text();

  // The keys go on working: F5 fits the picture to the window, F1 zooms in, F8 turns it
  // once the disk has room, Space keeps the one file shown.
  raster_ops_set_budget_probe(nullptr);
  line_store_set_disk_free_probe(nullptr);
  key(plat::VK_F5);
  const double fit = std::min(view()->width / double(width), view()->height / double(height));
  EXPECT_NEAR(std::fabs(scale_x()), fit, fit * 0.02);
  key(plat::VK_F1);
  EXPECT_NEAR(std::fabs(scale_x()), fit * std::pow(2.0, 0.25), fit * 0.03);
  key(plat::VK_F8);
  ASSERT_EQ(shown_images().size(), 1u);
  EXPECT_EQ(int{shown_images()[0]->width}, height);
  EXPECT_EQ(int{shown_images()[0]->height}, width);
  // The turn worked: the note that one could not be made is gone, and stays gone.
  if (*c.lead) {
    EXPECT_EQ(status_text().find(c.lead), std::string::npos) << status_text();
    key(plat::VK_F5);
    key(plat::VK_F3);
    EXPECT_EQ(status_text().find(c.lead), std::string::npos) << status_text();
  }
  key(plat::VK_SPACE);
  EXPECT_EQ(shown(), std::filesystem::path(c.fixture).filename().string());
  EXPECT_EQ(get_gblerr(), 0);
}

const char kCantTurn[] = "Can't turn  ";
const char kTooLarge[] = "Picture too large to turn: 256 MB needed on disk, 50 MB free";

// Another picture shown takes the note of a refused turn away.
class ShellTurnNote : public ShellTurn {};
TEST_F(ShellTurnNote, PassesWithThePicture) {
  language("ENGLISH");
  start({copy_fixture("info/gradient.png"), copy_fixture("info/rgb.png")});
  drain();
  ASSERT_EQ(shown(), "gradient.png");
  raster_ops_set_budget_probe(nothing_left);
  line_store_set_disk_free_probe(tm_test::fifty_megabytes);
  key(plat::VK_F7);
  ASSERT_NE(status_text().find(kCantTurn), std::string::npos) << status_text();
  raster_ops_set_budget_probe(nullptr);
  line_store_set_disk_free_probe(nullptr);
  key(plat::VK_SPACE);
  ASSERT_EQ(shown(), "rgb.png");
  EXPECT_EQ(status_text().find(kCantTurn), std::string::npos) << status_text();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellTurn,
    ::testing::Values(
        refused_turn{"Anticlockwise", "info/gradient.png", "ENGLISH", plat::VK_F7, false, kCantTurn, kTooLarge},
        refused_turn{"ClockwiseInFrench", "info/gradient.png", "FRANCAIS", plat::VK_F8, false,
                     "Impossible de tourner  ",
                     "Image trop grande pour etre tournee : 256 Mo necessaires sur le disque, 50 Mo libres"},
        // Orientation 6: stored on its side, turned clockwise as it is shown.
        refused_turn{"PhotoUpright", "exif/photo_o6.jpg", "ENGLISH", 0, false, kCantTurn, kTooLarge},
        refused_turn{"WhileClosing", "info/gradient.png", "ENGLISH", plat::VK_F7, true, "", ""}),
    [](const ::testing::TestParamInfo<refused_turn>& info) { return std::string(info.param.name); });

// A key typed while a turn is under way waits for its end and then acts on the turned
// picture: the turn's end zooms the picture it shows to the stored zoom, so a key that
// acted on the picture being replaced was lost (F5 typed after F7 left the turned picture
// unfitted). The turn is held under way here: its task waits for the test's loop to show
// what it made, and the key reaches the loop first.
struct key_during_turn {
  const char* name;
  int key;
  bool fits;  // the key fits the picture to the window (else it zooms in from the stored zoom)
};

class ShellTurnKeys : public ShellTest, public ::testing::WithParamInterface<key_during_turn> {};
void PrintTo(const key_during_turn& k, std::ostream* os) { *os << k.name; }

TEST_P(ShellTurnKeys, ActOnTheTurnedPicture) {
  const key_during_turn& k = GetParam();
  start({copy_fixture("info/gradient.png")});
  drain();
  ASSERT_EQ(shown_images().size(), 1u);
  const int width = shown_images()[0]->width, height = shown_images()[0]->height;
  tm_test::press_key(plat::VK_F7);
  for (int i = 0; i < 1000 && task_running_slot() != kSbSlotRotate; ++i) tm_test::pump(1);
  ASSERT_EQ(task_running_slot(), kSbSlotRotate) << "the turn did not start";
  tm_test::press_key(k.key);
  drain();
  ASSERT_EQ(shown_images().size(), 1u);
  EXPECT_EQ(int{shown_images()[0]->width}, height);  // turned
  const double fit = std::min(view()->width / double(height), view()->height / double(width));
  const double want = k.fits ? fit : std::pow(2.0, 0.25);
  EXPECT_NEAR(std::fabs(scale_x()), want, want * 0.02);
  EXPECT_EQ(get_gblerr(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellTurnKeys,
                         ::testing::Values(key_during_turn{"F5", plat::VK_F5, true},
                                           key_during_turn{"F1", plat::VK_F1, false}),
                         [](const ::testing::TestParamInfo<key_during_turn>& info) {
                           return std::string(info.param.name);
                         });

// A turn held under way: its task waits at its first look at the memory budget until the
// test lets it go, so that the test acts on the viewer while the turn runs.
std::atomic<int> g_hold{0};  // 1 armed, 2 the task waits, 3 let go
std::atomic<std::thread::id> g_test_thread;
constexpr auto kHoldBound = std::chrono::seconds(30);

double held_budget() {
  int armed = 1;
  if (std::this_thread::get_id() != g_test_thread.load() && g_hold.compare_exchange_strong(armed, 2)) {
    const auto until = std::chrono::steady_clock::now() + kHoldBound;
    while (g_hold.load() != 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  }
  return 1e12;
}

class ShellTurnHeld : public ShellTurn {
 protected:
  void SetUp() override {
    ShellTurn::SetUp();
    language("ENGLISH");
  }
  void TearDown() override {
    let_go();
    ShellTurn::TearDown();
  }
  // The key, then the loop until the turn's task waits; false when it never did.
  static bool turn_and_hold(int vk) {
    g_test_thread = std::this_thread::get_id();
    g_hold = 1;
    raster_ops_set_budget_probe(held_budget);
    tm_test::press_key(vk);
    const auto until = std::chrono::steady_clock::now() + kHoldBound;
    while (g_hold.load() != 2 && std::chrono::steady_clock::now() < until) tm_test::pump(1);
    return g_hold.load() == 2;
  }
  static void let_go() {
    g_hold = 3;
    drain();
    raster_ops_set_budget_probe(nullptr);
  }
};

// Whatever the window must paint while the turn runs (here all of the main window, its
// background painted over the document area) shows the picture as it was, never the
// bare background: the redraw pass waits for the turn's end. The progress window's
// title says what is turned. The turned picture then replaces the old one.
TEST_F(ShellTurnHeld, TheWindowKeepsItsPictureAndTheProgressWindowNamesTheWork) {
  start({copy_fixture("info/gradient.png")});
  drain();
  ASSERT_EQ(shown_images().size(), 1u);
  const int height = shown_images()[0]->height;
  const std::vector<uint32_t> before = document_picture();
  ASSERT_FALSE(before.empty());
  ASSERT_NE(before, std::vector<uint32_t>(before.size(), before[0])) << "the picture is flat";
  ASSERT_TRUE(turn_and_hold(plat::VK_F7)) << "the turn did not start";
  ASSERT_NE(progress_window(), nullptr);
  EXPECT_EQ(plat::window_text(progress_window()), "Turning gradient.png");
  ASSERT_TRUE(plat::invalidate_rect(sb().main, nullptr, true));
  ASSERT_TRUE(plat::update_window(sb().main));
  EXPECT_TRUE(document_picture() == before) << "the picture was not kept while the turn runs";
  let_go();
  ASSERT_EQ(shown_images().size(), 1u);
  EXPECT_EQ(int{shown_images()[0]->width}, height);
  EXPECT_FALSE(document_picture() == before) << "the turned picture was not drawn";
  EXPECT_EQ(get_gblerr(), 0);
}

// The task has an error state of its own: an error the user-interface thread meets while
// the turn runs is told there, and the turn shows what it made.
TEST_F(ShellTurnHeld, AnErrorOfTheUserInterfaceThreadDoesNotDropTheTurnedPicture) {
  start({copy_fixture("info/gradient.png")});
  drain();
  ASSERT_EQ(shown_images().size(), 1u);
  const int width = shown_images()[0]->width, height = shown_images()[0]->height;
  ASSERT_TRUE(turn_and_hold(plat::VK_F7)) << "the turn did not start";
  set_gblerr(ERR_VALUE);
  let_go();
  ASSERT_EQ(shown_images().size(), 1u);
  EXPECT_EQ(int{shown_images()[0]->width}, height) << status_text();
  EXPECT_EQ(int{shown_images()[0]->height}, width);
  EXPECT_EQ(status_text().find(kCantTurn), std::string::npos) << status_text();
  EXPECT_EQ(get_gblerr(), 0);
}

// The dispatcher's messages that reach the main window, counted by a procedure put in
// front of the viewer's own.
std::atomic<int> g_commands{0};
plat::WndProc g_main_proc = nullptr;
plat::LResult counting_proc(plat::Wnd wnd, uint32_t msg, plat::WParam wparam, plat::LParam lparam) {
  if (msg == kCommandMessage) ++g_commands;
  return plat::call_window_proc(g_main_proc, wnd, msg, wparam, lparam);
}

// Keys typed while a turn runs wait for its end without work, and each is handled once,
// in order. Among them F8 turns the picture again, before the keys typed after it, which
// wait for that turn's end in their turn; so does a key typed while the waiting keys are
// being handled. A key that had waited used to be posted anew as it ran: it went behind
// the keys after it and, one slot's texts running back to back, came round again for
// ever, while the second turn never started and the dispatcher's messages never ended.
TEST_F(ShellTurnHeld, KeysTypedDuringTurnsRunOnceInOrderWithoutWorkMeanwhile) {
  // Far more messages than the keys need (a few each), far fewer than a loop without end.
  constexpr int kCommandBound = 400;
  constexpr int kMessageBound = 4000;
  start({copy_fixture("info/gradient.png")});
  drain();
  ASSERT_EQ(shown_images().size(), 1u);
  const int width = shown_images()[0]->width, height = shown_images()[0]->height;
  ASSERT_NE(width, height);
  ASSERT_TRUE(turn_and_hold(plat::VK_F7)) << "the turn did not start";
  g_commands = 0;
  g_main_proc = plat::set_window_proc(sb().main, counting_proc);
  for (int vk : {plat::VK_F1, plat::VK_F2, plat::VK_UP, plat::VK_DOWN, plat::VK_F1, plat::VK_F2, plat::VK_LEFT,
                 plat::VK_RIGHT, plat::VK_F1, plat::VK_F8, plat::VK_F1, plat::VK_F1})
    tm_test::press_key(vk);
  for (int i = 0; i < 10; ++i) tm_test::pump(1000);
  EXPECT_LT(g_commands.load(), kCommandBound) << "work while the keys wait for the turn";
  EXPECT_EQ(task_running_slot(), kSbSlotRotate);

  // Once the first turn is over and its keys are being handled, F2 comes (handled as the
  // main window handles a key taken at that moment): typed after F8, it acts after the
  // second turn.
  g_hold = 3;
  const auto until = std::chrono::steady_clock::now() + kHoldBound;
  auto first_turn_over = [&] {
    return !sb_turn_running() && shown_images().size() == 1 && int{shown_images()[0]->width} == height &&
           task_queue_length(kSbSlotWaitingKey) > 3;
  };
  while (!first_turn_over() && g_commands < kCommandBound && std::chrono::steady_clock::now() < until)
    tm_test::pump(1);
  ASSERT_TRUE(first_turn_over()) << "the keys did not wait for the first turn's end";
  sb_on_key(plat::VK_F2, 0, 0);

  bool idle = false;
  for (int round = 0; round < 200 && !idle && g_commands < kCommandBound; ++round) {
    idle = tm_test::run_until_idle(kMessageBound) && task_running_slot() == 0;
    if (!idle) tm_test::advance_time(20);
  }
  plat::set_window_proc(sb().main, g_main_proc);
  EXPECT_TRUE(idle) << "the viewer never came to rest";
  // A dispatcher that never rests loses its queued texts, so that the test can end.
  if (!idle) task_slots_init();
  EXPECT_LT(g_commands.load(), kCommandBound) << "the waiting keys kept the dispatcher busy";
  // Turned twice, as it was; after the second turn, F1 F1 F2 from the stored zoom (a key
  // handled twice, or before the turn whose end zooms to the stored zoom, gives another).
  ASSERT_EQ(shown_images().size(), 1u);
  EXPECT_EQ(int{shown_images()[0]->width}, width);
  EXPECT_EQ(int{shown_images()[0]->height}, height);
  const double want = kSbZoomIn * kSbZoomIn * kSbZoomOut;
  EXPECT_NEAR(std::fabs(scale_x()), want, want * 0.02);
  EXPECT_EQ(get_gblerr(), 0);
}

}  // namespace
