// The programs on a desktop whose X server goes away: a crash, the end of a forwarded
// connection, a test's server that stops. As a user met it: tarmelo with a track loaded,
// its cursor coordinate window (Ctrl+C) and its real time navigation window (Ctrl+N)
// open, stayed for good once the server ended, its user-interface thread waiting on its
// queue; in other states the programs ended with status 0 and no word, a lost display
// taken for a normal quit.
//
// Each program is started as a user starts it (relative paths, a home folder and a
// $TMPDIR of the test's own), a file loaded and a secondary window open, and further a
// box, a dialog, a menu, a drag or a long load under way; then the server ends. The
// program must end by itself within the bound, say on standard error which display it
// lost ("X connection to :N lost"), end with a status other than 0, and leave no file in
// its temporary folders (the default one under its home, where its swap files go, and
// $TMPDIR). Skipped when Xvfb, openbox or xdotool is missing; the programs are built
// beside the tests.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/x11/large_inputs.h"
#include "tests/x11/x_program.h"
#include "tests/x11/x_user.h"

namespace fs = std::filesystem;

namespace {

using x11_test::Clock;
using x11_test::User;

constexpr int kWindowBoundMs = 60000;  // a sanitized program's start on a loaded machine
constexpr int kLoadBoundMs = 120000;
constexpr int kStepBoundMs = 30000;    // a window asked for
// From the server's end to the program's: what its exit takes (the workers' bounded
// join included), with room for a sanitized build on a loaded machine.
constexpr int kEndBoundMs = 20000;

// The long load: a picture far larger than the memory ceiling goes through swap files.
constexpr int kPictureSide = 7000;  // RGB: 147 MB, as a binary PPM
// A sanitizer's own memory counts in what a program holds (see end_signals.cpp).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr const char kMaxmem[] = "200";
#else
constexpr const char kMaxmem[] = "100";
#endif
constexpr int kHeldMs = 80, kRunMs = 20;

// Every regular file under a folder (none when it does not exist).
std::vector<std::string> files_under(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) out.push_back(it->path().string());
  return out;
}

// What the user has before the server goes: the program running with its main window,
// and the way to look at it.
struct Scene {
  x11_test::RunningProgram* run;
  User* user;
  std::string display;
  const char* program;
  std::string main;  // its main window
  std::string temp;  // the default temporary folder, where the swap files go
};

// The program's visible windows (its main window, secondary ones, menus, boxes).
int windows_shown(const Scene& s) {
  const std::string out = x11_test::xdotool(s.display, {"search", "--onlyvisible", "--classname",
                                                        std::string("^") + s.program + "$"}).out;
  std::istringstream in(out);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.empty() ? 0 : 1;
  return n;
}

// Waits until the program shows at least `n` windows; false at the bound.
bool shows_windows(Scene& s, int n, int bound_ms = kStepBoundMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
  while (s.user->running() && x11_test::ms_left(until) > 0) {
    if (windows_shown(s) >= n) return true;
    User::pause(100);
  }
  return false;
}

bool loaded(Scene& s, const std::string& part) {
  s.user->act_while_loading(nullptr, part, 0, kLoadBoundMs);
  return s.user->running() && s.user->problems().empty();
}

// ---- What is under way when the server goes (each "" or what could not be done) ----------------

// The user's report: Ctrl+C (the cursor coordinate window), then Ctrl+N (the real time
// navigation window, which holds the frame disabled while it is up).
std::string map_cursor_then_navigation(Scene& s) {
  if (!loaded(s, "WGS 84")) return "the track did not load";
  s.user->keys("ctrl+c");
  if (!shows_windows(s, 2)) return "Ctrl+C opened no cursor coordinate window";
  s.user->keys("ctrl+n");
  if (s.user->window("^Real time navigation$", kStepBoundMs).empty()) return "Ctrl+N opened no navigation window";
  return {};
}

// The cursor coordinate window, and the File menu held open.
std::string map_cursor_and_a_menu(Scene& s) {
  if (!loaded(s, "WGS 84")) return "the track did not load";
  s.user->keys("ctrl+c");
  if (!shows_windows(s, 2)) return "Ctrl+C opened no cursor coordinate window";
  s.user->keys("alt+f");
  if (!shows_windows(s, 3)) return "Alt+F opened no menu";
  return {};
}

// The cursor coordinate window, and the About box (a modal message box) waiting.
std::string map_cursor_and_the_about_box(Scene& s) {
  if (!loaded(s, "WGS 84")) return "the track did not load";
  s.user->keys("ctrl+c");
  if (!shows_windows(s, 2)) return "Ctrl+C opened no cursor coordinate window";
  s.user->menu("alt+a", 0);
  if (s.user->window("^About Tarmelo$", kStepBoundMs).empty()) return "About > About Tarmelo opened no box";
  return {};
}

// A picture far larger than the memory ceiling being loaded through swap files, its
// progress window up. Until the progress window shows (a task shows it once it has
// lasted a moment) the program runs a fifth of the time, held still the rest as on a
// loaded machine, so that the load is still under way when the server goes.
std::string map_long_load(Scene& s) {
  const auto until = Clock::now() + std::chrono::milliseconds(kLoadBoundMs);
  while (s.user->running() && files_under(s.temp).empty() && x11_test::ms_left(until) > 0) User::pause(50);
  if (files_under(s.temp).empty()) return "no swap file came";
  while (s.user->running() && windows_shown(s) < 2 && x11_test::ms_left(until) > 0) {
    s.run->pause();
    User::pause(kHeldMs);
    s.run->resume();
    User::pause(kRunMs);
  }
  s.run->resume();
  if (windows_shown(s) < 2) return "the load showed no progress window";
  if (files_under(s.temp).empty()) return "the swap files went before the server";
  return {};
}

// The diffusion addresses window, which holds the main window disabled while it is up.
std::string relay_addresses(Scene& s) {
  if (!s.user->title_shows("track", kLoadBoundMs)) return "the track did not load";
  s.user->menu("alt+d", 0);
  if (s.user->window("^Diffusion addresses$", kStepBoundMs).empty()) return "no diffusion addresses window";
  return {};
}

// The Open dialog (modal) waiting for a file.
std::string relay_open_dialog(Scene& s) {
  if (!s.user->title_shows("track", kLoadBoundMs)) return "the track did not load";
  s.user->keys("ctrl+o");
  if (!shows_windows(s, 2)) return "Ctrl+O opened no dialog";
  return {};
}

// The file information window (F12).
std::string viewer_information(Scene& s) {
  s.user->keys("F12");
  if (s.user->window("^File information$", kStepBoundMs).empty()) return "F12 opened no information window";
  return {};
}

// The picture, zoomed in, being dragged: the button is held down over it.
std::string viewer_drag(Scene& s) {
  s.user->keys("F1");
  const User::Size size = s.user->size();
  const std::string x = std::to_string(size.width / 2), y = std::to_string(size.height / 2);
  x11_test::xdotool(s.display, {"mousemove", "--window", s.main, x, y, "mousedown", "1", "mousemove", "--window",
                                s.main, std::to_string(size.width / 2 + 30), std::to_string(size.height / 2 + 20)});
  return {};
}

// ---- The table -------------------------------------------------------------------------------

struct LostCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;  // relative to the inputs folder
  const char* main_window;        // the pattern of its main window's name
  std::string (*before)(Scene&);
  int server_end;  // SIGTERM: the server closes the connection; SIGKILL: it crashes
};

void PrintTo(const LostCase& c, std::ostream* out) { *out << c.name; }

const LostCase kCases[] = {
    {"MapWithCursorAndNavigationWindows", "tarmelo", {"track.gpx"}, "^Tarmelo", map_cursor_then_navigation,
     SIGKILL},
    {"MapWithAMenuOpen", "tarmelo", {"track.gpx"}, "^Tarmelo", map_cursor_and_a_menu, SIGTERM},
    {"MapWithItsAboutBox", "tarmelo", {"track.gpx"}, "^Tarmelo", map_cursor_and_the_about_box, SIGTERM},
    {"MapDuringALongLoad", "tarmelo", {"large.ppm", "-maxmem", kMaxmem}, "^(Tarmelo|Loading)", map_long_load,
     SIGTERM},
    {"RelayWithItsAddressesWindow", "quellix", {"-diffuseoff", "-load", "track.gpx"}, "^Quellix", relay_addresses,
     SIGKILL},
    {"RelayWithItsOpenDialog", "quellix", {"-diffuseoff", "-load", "track.gpx"}, "^Quellix", relay_open_dialog,
     SIGTERM},
    {"ViewerWithItsInformationWindow", "sorbinel", {"picture.png"}, "picture\\.png", viewer_information, SIGKILL},
    {"ViewerDuringADrag", "sorbinel", {"picture.png"}, "picture\\.png", viewer_drag, SIGTERM},
};

class DisplayLost : public x11_test::ProgramOnScreen, public ::testing::WithParamInterface<LostCase> {
 protected:
  const char* program_name() const override { return GetParam().program; }

  static void SetUpTestSuite() {
    inputs_ = new std::string(tm_test::fresh_dir("display-lost-inputs"));
    written_ = !x11_test::write_gpx_track(*inputs_ + "track.gpx", 200).empty() &&
               !x11_test::write_png(*inputs_ + "picture.png", 600, 400).empty();
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*inputs_, ec);
    delete inputs_;
    inputs_ = nullptr;
  }

  static std::string* inputs_;
  static bool written_;
  x11_test::RunningProgram run_;
};

std::string* DisplayLost::inputs_ = nullptr;
bool DisplayLost::written_ = false;

TEST_P(DisplayLost, TheProgramEndsSayingWhyAndLeavesNoFile) {
  const LostCase& c = GetParam();
  ASSERT_TRUE(written_) << "the inputs could not be written in " << *inputs_;
  // The large picture is written only for the case that loads it.
  if (c.before == map_long_load && !fs::exists(*inputs_ + "large.ppm"))
    ASSERT_FALSE(x11_test::write_ppm(*inputs_ + "large.ppm", kPictureSide, kPictureSide).empty());
  const std::string home = tm_test::fresh_dir("display-lost-home");
  const std::string tmpdir = tm_test::fresh_dir("display-lost-tmp");
  const std::string errors = tm_test::fresh_dir("display-lost-errors") + "stderr.txt";
  std::vector<std::string> argv{program_};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  ASSERT_TRUE(run_.start(server_.display(), argv, home, {"TMPDIR=" + tmpdir}, *inputs_, errors));
  const std::string main = window_named(c.main_window, kWindowBoundMs);
  ASSERT_FALSE(main.empty()) << c.program << ": its main window did not come";
  User user(server_.display(), &run_, main);
  Scene scene{&run_, &user, server_.display(), c.program, main, home + ".local/share/" + c.program + "/"};
  const std::string trouble = c.before(scene);
  ASSERT_EQ(trouble, "") << c.program << ": " << trouble;
  ASSERT_TRUE(run_.running()) << c.program << " ended before its display (status " << run_.wait_exit(0) << ")";

  const std::string display = server_.display();
  server_.stop(c.server_end);
  const int status = run_.wait_exit(kEndBoundMs);
  ASSERT_GE(status, 0) << c.program << " still runs " << kEndBoundMs / 1000 << " s after its display went; threads:\n"
                       << run_.thread_stacks();
  const std::string said = tm_test::file_text(errors);
  EXPECT_NE(status, 0) << c.program << " ended as if quit";
  EXPECT_LT(status, 128) << c.program << " was killed by signal " << status - 128;
  EXPECT_NE(said.find("X connection to " + display + " lost\n"), std::string::npos)
      << c.program << " did not say it lost " << display << "; its standard error:\n" << said;
  EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
  EXPECT_EQ(files_under(scene.temp), std::vector<std::string>{}) << c.program << ": temporary files left";
  EXPECT_EQ(files_under(tmpdir), std::vector<std::string>{}) << c.program << ": files left in $TMPDIR";
}

std::string case_name(const ::testing::TestParamInfo<LostCase>& info) { return info.param.name; }

std::vector<LostCase> cases_of(const std::string& program, bool long_load) {
  std::vector<LostCase> out;
  for (const LostCase& c : kCases)
    if (program == c.program && long_load == (c.before == map_long_load)) out.push_back(c);
  return out;
}

// One suite (one process for ctest) per program, the long load on its own, so that no
// one process runs for minutes.
INSTANTIATE_TEST_SUITE_P(Map, DisplayLost, ::testing::ValuesIn(cases_of("tarmelo", false)), case_name);
INSTANTIATE_TEST_SUITE_P(MapLoad, DisplayLost, ::testing::ValuesIn(cases_of("tarmelo", true)), case_name);
INSTANTIATE_TEST_SUITE_P(Relay, DisplayLost, ::testing::ValuesIn(cases_of("quellix", false)), case_name);
INSTANTIATE_TEST_SUITE_P(Viewer, DisplayLost, ::testing::ValuesIn(cases_of("sorbinel", false)), case_name);

}  // namespace
