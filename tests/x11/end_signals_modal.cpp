// The programs on a desktop ended from outside (the session's end, Ctrl+C in their
// terminal, the terminal closed) while a window that holds the main window disabled is
// open, or a menu, a box, a chooser or a long task is under way. As a user met it: the
// map program with its "Zoom level" or "Real time navigation" window open, the diffusion
// program with "Diffusion addresses" or "Real time navigation" open, went on running
// after SIGTERM, also once the window was closed, and a second SIGTERM killed them with
// no orderly end. A session's end does not wait for the user to close a dialog.
//
// Each program is started as a user starts it (relative paths, a home folder and a
// $TMPDIR of the test's own), and once the window of the case is up it is sent the
// signal. It must end by itself within the bound, with status 0 as its Quit gives, no
// sanitizer report, and no file left in its temporary folders (the default one under its
// home, where the swap files of a picture far larger than its memory ceiling go, and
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

// What a program works towards (its window over a large picture, a load) is waited for as
// long as it keeps working: a loaded core slows it many times over. It has failed once it
// has used no processor time for kIdleBoundMs, or worked for kWorkCapMs in all.
constexpr int kIdleBoundMs = 30000;
constexpr int kWorkCapMs = 900000;
constexpr int kLoadBoundMs = 120000;
constexpr int kStepBoundMs = 30000;  // a window asked for
// From the signal to the program's end: what its exit takes (the workers' bounded join
// included), with room for a sanitized build on a loaded machine.
constexpr int kEndBoundMs = 20000;

// A picture far larger than the memory ceiling goes through swap files.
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

// Waits until `done` holds for as long as the program works towards it: false once it
// ended, used no processor time for kIdleBoundMs, or worked for kWorkCapMs.
template <class Done>
bool while_working(x11_test::RunningProgram& run, Done done) {
  const auto cap = Clock::now() + std::chrono::milliseconds(kWorkCapMs);
  auto idle_until = Clock::now() + std::chrono::milliseconds(kIdleBoundMs);
  long cpu = run.cpu_ms();
  while (run.running() && x11_test::ms_left(cap) > 0 && x11_test::ms_left(idle_until) > 0) {
    if (done()) return true;
    User::pause(100);
    const long now = run.cpu_ms();
    if (now != cpu) idle_until = Clock::now() + std::chrono::milliseconds(kIdleBoundMs);
    cpu = now;
  }
  return false;
}

// The first visible window whose name matches, waited for while the program works
// towards it; "" otherwise.
std::string window_while_working(x11_test::RunningProgram& run, const std::string& display,
                                 const std::string& pattern) {
  std::string w;
  while_working(run, [&] {
    const x11_test::ToolResult r = x11_test::xdotool(display, {"search", "--onlyvisible", "--name", pattern}, 5000);
    if (r.ran && !r.out.empty()) w = r.out.substr(0, r.out.find('\n'));
    return !w.empty();
  });
  return w;
}

// The program running with its main window, and the way to look at it.
struct Scene {
  x11_test::RunningProgram* run;
  User* user;
  std::string display;
  const char* program;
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
bool shows_windows(Scene& s, int n) {
  const auto until = Clock::now() + std::chrono::milliseconds(kStepBoundMs);
  while (s.user->running() && x11_test::ms_left(until) > 0) {
    if (windows_shown(s) >= n) return true;
    User::pause(100);
  }
  return false;
}

// Waits until the window named by `pattern` shows, for as long as the program works
// towards it (a window over a large picture waits for its draw on a loaded core); "" or
// what went wrong.
std::string opened(Scene& s, const std::string& pattern, const std::string& how) {
  if (window_while_working(*s.run, s.display, pattern).empty()) return how + " opened no window " + pattern;
  return {};
}

// The large picture loaded, its swap files written: the map program's title no longer
// says it is loading.
std::string picture_loaded(Scene& s) {
  if (while_working(*s.run, [&] { return !files_under(s.temp).empty() && s.user->title().rfind("Tarmelo", 0) == 0; }))
    return {};
  return files_under(s.temp).empty() ? "no swap file came" : "the picture did not load";
}

bool track_loaded(Scene& s, const std::string& part) { return s.user->title_shows(part, kLoadBoundMs); }

// ---- What is open when the signal comes (each "" or what could not be done) -------------------

// The user's report: Localization > Zoom level (a modal dialog) over a picture in swap.
std::string map_zoom_level(Scene& s) {
  if (std::string why = picture_loaded(s); !why.empty()) return why;
  s.user->keys("alt+l");
  User::pause(250);
  s.user->type("z");
  return opened(s, "^Zoom level$", "Localization > Zoom level");
}

// The user's report: Ctrl+N, the real time navigation window, which holds the frame
// disabled while it is up.
std::string map_navigation(Scene& s) {
  if (!track_loaded(s, "WGS 84")) return "the track did not load";
  s.user->keys("ctrl+n");
  return opened(s, "^Real time navigation$", "Ctrl+N");
}

// About > About Tarmelo: a message box.
std::string map_about_box(Scene& s) {
  if (!track_loaded(s, "WGS 84")) return "the track did not load";
  s.user->menu("alt+a", 0);
  return opened(s, "^About Tarmelo$", "About > About Tarmelo");
}

// The File menu held open: a menu session's loop.
std::string map_menu(Scene& s) {
  if (!track_loaded(s, "WGS 84")) return "the track did not load";
  s.user->keys("alt+f");
  if (!shows_windows(s, 2)) return "Alt+F opened no menu";
  return {};
}

// A picture far larger than the memory ceiling being loaded, its progress window up: a
// task runs. Until the progress window shows (a task shows it once it has lasted a
// moment) the program runs a fifth of the time, held still the rest as on a loaded
// machine, so that the load is still under way when the signal comes.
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
  return {};
}

// The user's report: Diffusion > Diffusion addresses, which holds the main window
// disabled while it is up.
std::string relay_addresses(Scene& s) {
  if (!track_loaded(s, "track")) return "the track did not load";
  s.user->menu("alt+d", 0);
  return opened(s, "^Diffusion addresses$", "Diffusion > Diffusion addresses");
}

// The user's report: Ctrl+N, the diffusion program's real time navigation window.
std::string relay_navigation(Scene& s) {
  if (!track_loaded(s, "track")) return "the track did not load";
  s.user->keys("ctrl+n");
  return opened(s, "^Real time navigation$", "Ctrl+N");
}

// Ctrl+O: the Open dialog (a chooser) waiting for a file.
std::string relay_open_dialog(Scene& s) {
  if (!track_loaded(s, "track")) return "the track did not load";
  s.user->keys("ctrl+o");
  if (!shows_windows(s, 2)) return "Ctrl+O opened no dialog";
  return {};
}

// F12: the file information window, over a picture in swap.
std::string viewer_information(Scene& s) {
  if (files_under(s.temp).empty()) return "no swap file came";
  s.user->keys("F12");
  return opened(s, "^File information$", "F12");
}

// Ctrl+P: the Print dialog.
std::string viewer_print_dialog(Scene& s) {
  s.user->keys("ctrl+p");
  return opened(s, "^Print$", "Ctrl+P");
}

// ---- The table -------------------------------------------------------------------------------

struct SignalCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;  // relative to the inputs folder
  const char* main_window;        // the pattern of its main window's name
  std::string (*before)(Scene&);
  int signal;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

const SignalCase kCases[] = {
    {"MapWithItsZoomLevelDialog", "tarmelo", {"large.ppm", "-maxmem", kMaxmem}, "^(Tarmelo|Loading)", map_zoom_level,
     SIGTERM},
    {"MapWithItsNavigationWindow", "tarmelo", {"track.gpx"}, "^Tarmelo", map_navigation, SIGTERM},
    {"MapWithItsAboutBox", "tarmelo", {"track.gpx"}, "^Tarmelo", map_about_box, SIGINT},
    {"MapWithAMenuOpen", "tarmelo", {"track.gpx"}, "^Tarmelo", map_menu, SIGHUP},
    {"MapDuringALongLoad", "tarmelo", {"large.ppm", "-maxmem", kMaxmem}, "^(Tarmelo|Loading)", map_long_load,
     SIGTERM},
    {"RelayWithItsAddressesWindow", "quellix", {"-diffuseoff", "-load", "track.gpx"}, "^Quellix", relay_addresses,
     SIGTERM},
    {"RelayWithItsNavigationWindow", "quellix", {"-diffuseoff", "-load", "track.gpx"}, "^Quellix",
     relay_navigation, SIGINT},
    {"RelayWithItsOpenDialog", "quellix", {"-diffuseoff", "-load", "track.gpx"}, "^Quellix", relay_open_dialog,
     SIGHUP},
    {"ViewerWithItsInformationWindow", "sorbinel", {"large.ppm", "-maxmem", kMaxmem}, "large\\.ppm",
     viewer_information, SIGTERM},
    {"ViewerWithItsPrintDialog", "sorbinel", {"picture.png"}, "picture\\.png", viewer_print_dialog, SIGINT},
};

class EndSignalsUnderModalWindows : public x11_test::ProgramOnScreen, public ::testing::WithParamInterface<SignalCase> {
 protected:
  const char* program_name() const override { return GetParam().program; }

  static void SetUpTestSuite() {
    inputs_ = new std::string(tm_test::fresh_dir("end-signals-modal-inputs"));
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

std::string* EndSignalsUnderModalWindows::inputs_ = nullptr;
bool EndSignalsUnderModalWindows::written_ = false;

TEST_P(EndSignalsUnderModalWindows, TheProgramEndsAsQuitDoesAndLeavesNoFile) {
  const SignalCase& c = GetParam();
  ASSERT_TRUE(written_) << "the inputs could not be written in " << *inputs_;
  // The large picture is written only for the cases that load it.
  const bool large = c.args.front() == "large.ppm";
  if (large && !fs::exists(*inputs_ + "large.ppm")) {
    ASSERT_FALSE(x11_test::write_ppm(*inputs_ + "large.ppm", kPictureSide, kPictureSide).empty());
  }
  const std::string home = tm_test::fresh_dir("end-signals-modal-home");
  const std::string tmpdir = tm_test::fresh_dir("end-signals-modal-tmp");
  const std::string errors = tm_test::fresh_dir("end-signals-modal-errors") + "stderr.txt";
  std::vector<std::string> argv{program_};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  ASSERT_TRUE(run_.start(server_.display(), argv, home, {"TMPDIR=" + tmpdir}, *inputs_, errors));
  const std::string main = window_while_working(run_, server_.display(), c.main_window);
  ASSERT_FALSE(main.empty()) << c.program << ": its main window did not come";
  User user(server_.display(), &run_, main);
  Scene scene{&run_, &user, server_.display(), c.program, home + ".local/share/" + c.program + "/"};
  const std::string trouble = c.before(scene);
  ASSERT_EQ(trouble, "") << c.program << ": " << trouble;
  ASSERT_TRUE(run_.running()) << c.program << " ended before the signal (status " << run_.wait_exit(0) << ")";
  if (large) {
    ASSERT_FALSE(files_under(scene.temp).empty()) << c.program << ": its swap files went before the signal";
  }

  ASSERT_TRUE(run_.signal(c.signal));
  const int status = run_.wait_exit(kEndBoundMs);
  ASSERT_GE(status, 0) << c.program << " still runs " << kEndBoundMs / 1000 << " s after the signal; threads:\n"
                       << run_.thread_stacks();
  EXPECT_EQ(status, 0) << c.program << (status > 128 ? " was killed by a signal" : " ended with an error");
  const std::string said = tm_test::file_text(errors);
  EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
  EXPECT_EQ(files_under(scene.temp), std::vector<std::string>{}) << c.program << ": temporary files left";
  EXPECT_EQ(files_under(tmpdir), std::vector<std::string>{}) << c.program << ": files left in $TMPDIR";
}

std::string case_name(const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; }

std::vector<SignalCase> cases_of(const std::string& program) {
  std::vector<SignalCase> out;
  for (const SignalCase& c : kCases)
    if (program == c.program) out.push_back(c);
  return out;
}

// One suite (one process for ctest) per program.
INSTANTIATE_TEST_SUITE_P(Map, EndSignalsUnderModalWindows, ::testing::ValuesIn(cases_of("tarmelo")), case_name);
INSTANTIATE_TEST_SUITE_P(Relay, EndSignalsUnderModalWindows, ::testing::ValuesIn(cases_of("quellix")), case_name);
INSTANTIATE_TEST_SUITE_P(Viewer, EndSignalsUnderModalWindows, ::testing::ValuesIn(cases_of("sorbinel")), case_name);

}  // namespace
