// The image viewer's quarter turn (F7) of a picture larger than its memory ceiling, as a
// user met it: started from the picture's folder ("sorbinel big.tif -maxmem 100"), with
// a home folder of the test's own.
//
// - The swap files' folder (the default temporary folder under that home) on a small file
//   system: the turn is refused for want of disk. The viewer kept showing the error
//   placeholder ("Memory error") for good, whatever key came next; it must keep the
//   picture as it was drawn, say why in its status line ("Can't turn  <file> (Picture
//   too large to turn: ...)"), go on answering its keys and end on Escape. The small file
//   system is a tmpfs of 300 MB mounted for the viewer alone, in a user and mount
//   namespace of its own (tests/support/small_disk.h); the case is skipped, saying why,
//   where that cannot be made.
// - On a disk with room the turn went through swap for tens of seconds: Escape, the
//   window's close and the session's end (SIGTERM) during it ended the viewer only after
//   the turn, 20 to 60 s later. The viewer must end within a few seconds, its turn stopped.
// - During such a turn the document area went flat grey a moment after the turn's
//   progress window showed, until the turn ended. The picture must stay painted.
//
// Skipped when Xvfb, openbox or xdotool is missing; the viewer is built beside the tests.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"
#include "tests/x11/large_inputs.h"
#include "tests/x11/x_program.h"
#include "tests/x11/x_user.h"

namespace fs = std::filesystem;

namespace {

using x11_test::Clock;

// 8000 x 6000 RGB, the user's picture: 144 MB, and 288 MB with its turned copy, more than
// the ceiling below (a sanitizer's own memory counts in what the program holds, see
// end_signals.cpp); the turn and its 256 MB margin do not fit on a disk of 300 MB.
constexpr int kWidth = 8000, kHeight = 6000;
constexpr int kBlock = 500;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr const char kMaxmem[] = "200";
#else
constexpr const char kMaxmem[] = "100";
#endif
constexpr const char kSmallDisk[] = "300m";
constexpr int kShowBoundMs = 120000;
constexpr int kTurnNoteBoundMs = 60000;
constexpr int kExitBoundMs = 30000;
// The exit waits at most 3 s for a worker that does not stop, and a turn that does not
// stop goes on for longer than that here. One that stops when the program closes lets it
// end in what its exit takes alone: 0.1 s under AddressSanitizer, 1.2 s under
// ThreadSanitizer.
constexpr int kEndDuringTurnBoundMs = 2500;
constexpr int kHeldMs = 80, kRunMs = 20;
// The document area: below the toolbar and its path field.
constexpr int kDocumentTop = 48;

uint32_t picture(int x, int y) {
  const uint32_t i = uint32_t(x / kBlock), j = uint32_t(y / kBlock);
  return (30 + 17 * i) << 16 | (40 + 23 * j) << 8 | (90 + 11 * ((i + j) % 8));
}

class ViewerTurn : public x11_test::ProgramOnScreen {
 protected:
  const char* program_name() const override { return "sorbinel"; }

  static void SetUpTestSuite() {
    folder_ = new std::string(tm_test::fresh_dir("viewer-turn"));
    written_ = !x11_test::write_tiff(*folder_ + "big.tif", kWidth, kHeight, 64, picture).empty();
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*folder_, ec);
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    x11_test::ProgramOnScreen::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(written_) << "the picture could not be written in " << *folder_;
  }

  // The viewer's window once it has read the picture ("" when it never came).
  std::string shown_window(x11_test::RunningProgram* run) {
    const std::string window = window_named("big\\.tif", kShowBoundMs);
    const auto until = Clock::now() + std::chrono::milliseconds(kShowBoundMs);
    while (!window.empty() && run->running() && x11_test::ms_left(until) > 0) {
      if (xdotool({"getwindowname", window}).out.find("Loading") == std::string::npos) return window;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }

  // The viewer's words on the status line (in its window's name) once they hold one of
  // the parts, within the bound; the last name read otherwise.
  static std::string title_with(x11_test::User& user, const std::vector<std::string>& parts, int bound_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    std::string t;
    while (user.running() && x11_test::ms_left(until) > 0) {
      t = user.title();
      for (const std::string& p : parts)
        if (t.find(p) != std::string::npos) return t;
      x11_test::User::pause(100);
    }
    return t;
  }

  // A visible window of the server other than `window` ("" when none): the only other
  // client is the window manager, which shows none.
  std::string other_window(const std::string& window) {
    const x11_test::ToolResult r = xdotool({"search", "--onlyvisible", "--classname", "."});
    for (size_t at = 0; at < r.out.size();) {
      size_t end = r.out.find('\n', at);
      if (end == std::string::npos) end = r.out.size();
      const std::string id = r.out.substr(at, end - at);
      if (!id.empty() && id != window) return id;
      at = end + 1;
    }
    return {};
  }

  // Until the turn's progress window shows (a task shows it once it has lasted 1.5 s),
  // the viewer runs a fifth of the time, held still the rest as on a machine five times
  // as loaded, so that the turn is still under way when the test acts. The progress
  // window, or "" when it never came within the bound.
  std::string hold_until_progress(x11_test::RunningProgram* run, const std::string& window) {
    std::string progress;
    const auto until = Clock::now() + std::chrono::milliseconds(kTurnNoteBoundMs);
    while (progress.empty() && run->running() && x11_test::ms_left(until) > 0) {
      run->pause();
      x11_test::User::pause(kHeldMs);
      run->resume();
      x11_test::User::pause(kRunMs);
      progress = other_window(window);
    }
    run->resume();
    return progress;
  }

  // The share of the picture's most common colour (1 for an empty picture).
  static double flat_share(const std::vector<uint32_t>& picture) {
    if (picture.empty()) return 1.0;
    std::map<uint32_t, size_t> count;
    size_t most = 0;
    for (uint32_t c : picture) most = std::max(most, ++count[c]);
    return double(most) / double(picture.size());
  }

  static std::string* folder_;
  static bool written_;
};

std::string* ViewerTurn::folder_ = nullptr;
bool ViewerTurn::written_ = false;

TEST_F(ViewerTurn, ARefusedTurnKeepsThePictureSaysWhyAndTheKeysGoOn) {
  if (!tm_test::small_disk_possible()) GTEST_SKIP() << tm_test::small_disk_refusal();
  const std::string home = tm_test::fresh_dir("viewer-turn-home");
  // The swap files' disk: a tmpfs over the default temporary folder's parent, seen by
  // the viewer alone.
  const std::string temp = home + ".local/share";
  fs::create_directories(temp);
  x11_test::RunningProgram run;
  ASSERT_TRUE(run.start(server_.display(),
                        tm_test::on_small_disk(temp, kSmallDisk, *folder_, {program_, "big.tif", "-maxmem", kMaxmem}),
                        home, {}, *folder_));
  const std::string window = shown_window(&run);
  ASSERT_FALSE(window.empty()) << "the viewer did not show the picture";
  x11_test::User user(server_.display(), &run, window);
  const std::vector<uint32_t> before = user.settled_picture(0, kDocumentTop, 0, kShowBoundMs);
  ASSERT_FALSE(before.empty()) << "the picture was never drawn";

  user.keys("F7");
  const std::string title = title_with(user, {"Can't turn", "error", "Error"}, kTurnNoteBoundMs);
  ASSERT_TRUE(run.running()) << "the viewer ended (status " << run.wait_exit(0) << ")";
  EXPECT_NE(title.find("Can't turn  "), std::string::npos) << title;
  EXPECT_NE(title.find("big.tif (Picture too large to turn: "), std::string::npos) << title;
  EXPECT_NE(title.find(" needed on disk, "), std::string::npos) << title;
  EXPECT_EQ(title.find("rror"), std::string::npos) << title;
  const std::vector<uint32_t> after = user.settled_picture(0, kDocumentTop, 0, kShowBoundMs);
  EXPECT_TRUE(after == before) << "the window's picture changed after the refused turn";

  // The keys go on: F1 zooms in (the picture changes), F5 fits it back, and Escape ends.
  user.keys("F1");
  const std::vector<uint32_t> zoomed = user.settled_picture(0, kDocumentTop, 0, kShowBoundMs);
  EXPECT_FALSE(zoomed.empty());
  EXPECT_FALSE(zoomed == before) << "F1 changed nothing";
  user.keys("F5");
  EXPECT_FALSE(user.settled_picture(0, kDocumentTop, 0, kShowBoundMs).empty());
  ASSERT_TRUE(run.running());
  user.keys("Escape");
  EXPECT_EQ(run.wait_exit(kExitBoundMs), 0) << "the viewer did not end on Escape\n" << run.thread_stacks();
}

// The document area keeps its picture while the turn runs: looked at every 100 ms from
// the moment the progress window shows to the turn's end (or for 3 s), it is never flat.
TEST_F(ViewerTurn, ThePictureStaysPaintedWhileTheTurnRuns) {
  const std::string home = tm_test::fresh_dir("viewer-turn-paint-home");
  x11_test::RunningProgram run;
  ASSERT_TRUE(run.start(server_.display(), {program_, "big.tif", "-maxmem", kMaxmem}, home, {}, *folder_));
  const std::string window = shown_window(&run);
  ASSERT_FALSE(window.empty()) << "the viewer did not show the picture";
  x11_test::User user(server_.display(), &run, window);
  const std::vector<uint32_t> before = user.settled_picture(0, kDocumentTop, 0, kShowBoundMs);
  ASSERT_FALSE(before.empty()) << "the picture was never drawn";
  ASSERT_LT(flat_share(before), 0.9) << "the picture is flat before the turn";

  user.keys("F7");
  const std::string progress = hold_until_progress(&run, window);
  ASSERT_FALSE(progress.empty()) << "the turn showed no progress window (" << user.title() << ")";
  int looks = 0;
  double flattest = 0.0;
  const auto until = Clock::now() + std::chrono::milliseconds(3000);
  while (run.running() && x11_test::ms_left(until) > 0 && !other_window(window).empty()) {
    const std::vector<uint32_t> now = user.picture(0, kDocumentTop, 0);
    if (now.empty()) continue;
    ++looks;
    flattest = std::max(flattest, flat_share(now));
    x11_test::User::pause(100);
  }
  EXPECT_GT(looks, 0) << "the turn ended before the picture could be looked at";
  EXPECT_LT(flattest, 0.9) << "the document area went flat during the turn (" << looks << " looks)";
  ASSERT_TRUE(run.running());
  user.keys("Escape");
  EXPECT_EQ(run.wait_exit(kExitBoundMs), 0) << "the viewer did not end on Escape\n" << run.thread_stacks();
}

// How the user ends the viewer during the turn.
struct ending {
  const char* name;
  int signal;        // sent to the viewer (0: none)
  const char* keys;  // typed: on the main window when `on_main`, else wherever the keyboard
                     // is (the turn's progress window)
  bool on_main;
};

class ViewerTurnEnds : public ViewerTurn, public ::testing::WithParamInterface<ending> {};
void PrintTo(const ending& e, std::ostream* os) { *os << e.name; }

TEST_P(ViewerTurnEnds, WithinAFewSecondsDuringALongTurn) {
  const ending& e = GetParam();
  const std::string home = tm_test::fresh_dir("viewer-turn-end-home");
  x11_test::RunningProgram run;
  ASSERT_TRUE(run.start(server_.display(), {program_, "big.tif", "-maxmem", kMaxmem}, home, {}, *folder_));
  const std::string window = shown_window(&run);
  ASSERT_FALSE(window.empty()) << "the viewer did not show the picture";
  x11_test::User user(server_.display(), &run, window);
  ASSERT_FALSE(user.settled_picture(0, kDocumentTop, 0, kShowBoundMs).empty()) << "the picture was never drawn";

  // A turn that took the user tens of seconds takes a few here: it is held under way
  // until its progress window shows (and takes the keyboard).
  user.keys("F7");
  const std::string progress = hold_until_progress(&run, window);
  ASSERT_FALSE(progress.empty()) << "the turn showed no progress window (" << user.title() << ")";
  // The progress window takes the keyboard as it shows: the user acts once it has, so that
  // its activation cannot come after the one the user makes.
  const auto shown_until = Clock::now() + std::chrono::milliseconds(kTurnNoteBoundMs);
  while (run.running() && x11_test::ms_left(shown_until) > 0 &&
         xdotool({"getactivewindow"}).out.find(progress) == std::string::npos)
    x11_test::User::pause(50);

  // Keys for the main window are typed once it has come forward: the time taken is the
  // program's answer to the ending, not the window manager's to the activation (which
  // a loaded machine can stretch to seconds).
  if (e.on_main) xdotool({"windowactivate", "--sync", window});
  const auto asked = Clock::now();
  if (e.signal) ASSERT_TRUE(run.signal(e.signal));
  if (*e.keys) user.type(e.keys);
  const int status = run.wait_exit(kExitBoundMs);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
  EXPECT_EQ(status, 0) << "the viewer did not end\n" << run.thread_stacks();
  EXPECT_LE(took, kEndDuringTurnBoundMs) << "the viewer took " << took << " ms to end during the turn";
}

INSTANTIATE_TEST_SUITE_P(Endings, ViewerTurnEnds,
                         ::testing::Values(ending{"Escape", 0, "Escape", false},
                                           // The window's close, as the window manager's
                                           // Alt+F4 asks for it.
                                           ending{"WindowClose", 0, "alt+F4", true},
                                           // The same close on the turn's progress window,
                                           // which has the keyboard then.
                                           ending{"ProgressWindowClose", 0, "alt+F4", false},
                                           ending{"SessionEnd", SIGTERM, "", false}),
                         [](const ::testing::TestParamInfo<ending>& info) { return std::string(info.param.name); });

}  // namespace
