// The programs on a desktop ended from outside: the session's end (SIGTERM), Ctrl+C in
// the terminal they were started from (SIGINT), that terminal closed (SIGHUP). Each
// program, with its window open on a private X server under a window manager, ends as
// its own Quit ends it: exit code 0, and the swap files it wrote for a picture far larger
// than its memory ceiling are gone from its temporary folder. Started as a user types it
// (relative paths), with a home folder of its own. Started with nohup, a program keeps
// its window when its terminal closes: held still, it is sent SIGHUP and then SIGTERM,
// and ends through its Quit (the ignored SIGHUP was discarded, never taken as a first
// request that would make SIGTERM a second, killing one). Skipped when Xvfb or openbox is
// missing; the programs are built beside the tests.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_process.h"
#include "tests/support/test_env.h"
#include "tests/x11/large_inputs.h"
#include "tests/x11/x_program.h"
#include "tests/x11/x_server.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictureSide = 7000;  // RGB: 147 MB, as a binary PPM
constexpr const char kPicture[] = "large.ppm";
// A sanitizer's own memory counts in what a program holds (see
// tests/shell/program_end_signals.cpp).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr const char kMaxmem[] = "200";
#else
constexpr const char kMaxmem[] = "100";
#endif
// What a program works towards (its first swap file, its window, its end) is waited for
// as long as it keeps working (tm_test::wait_while_working): a loaded core slows it many
// times over. It has failed once it has used no processor time for kIdleBoundMs, or
// worked for kWorkCapMs in all.
constexpr int kIdleBoundMs = 30000;
constexpr int kWorkCapMs = 900000;

std::vector<std::string> swap_files_of(const std::string& folder, int pid) {
  std::vector<std::string> out;
  const std::string prefix = std::to_string(pid) + "_";
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) out.push_back(name);
  }
  return out;
}

struct screen_case {
  const char* program;
  const char* window;  // the pattern of its main window's name
  int signal;
  std::vector<std::string> args;
  bool swaps;
  bool nohup = false;  // started under coreutils' nohup, which leaves SIGHUP ignored
  int ignored = 0;     // a signal the start leaves ignored, sent just before `signal`
};

class EndSignalsOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::string(tm_test::fresh_dir("end-signals-screen"));
    picture_written_ = !x11_test::write_ppm(*folder_ + kPicture, kPictureSide, kPictureSide).empty();
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*folder_, ec);
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    if (!x11_test::XServer::installed()) GTEST_SKIP() << "Xvfb is not installed: the test needs it";
    if (!x11_test::WindowManager::installed()) GTEST_SKIP() << "openbox or xprop is not installed";
    if (tm_test::on_path("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed: the test needs it";
    ASSERT_TRUE(picture_written_) << "the picture could not be written in " << *folder_;
    std::string why;
    ASSERT_TRUE(server_.start(&why)) << why;
    ASSERT_TRUE(manager_.start(server_.display(), &why)) << why;
  }
  void TearDown() override {
    manager_.stop();
    server_.stop();
  }

  void run(const screen_case& c) {
    const std::string program = x11_test::program_beside_tests(c.program);
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is not built beside the tests";
    std::vector<std::string> argv{program};
    if (c.nohup) {
      argv.insert(argv.begin(), tm_test::on_path("nohup"));
      ASSERT_FALSE(argv[0].empty()) << "coreutils' nohup is on PATH";
    }
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string home = tm_test::fresh_dir("end-signals-screen-home");
    const std::string temp = home + ".local/share/" + c.program + "/";
    tm_test::program_process p;
    ASSERT_TRUE(p.start(argv, *folder_,
                        {"DISPLAY=" + server_.display(), "HOME=" + home, "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                         "LANG=C", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}));
    const auto working = [&](auto done) {
      return tm_test::wait_while_working(p.pid(), done, kIdleBoundMs, kWorkCapMs);
    };
    if (c.swaps) {
      ASSERT_TRUE(working([&] { return !swap_files_of(temp, p.pid()).empty() || p.wait_end(0).ended; }))
          << c.program << ": no swap file came";
    }
    std::string window;
    working([&] {
      window = x11_test::window_named(server_.display(), c.window, 200);
      return !window.empty() || p.wait_end(0).ended;
    });
    ASSERT_FALSE(window.empty()) << c.program << ": its window did not come";
    if (c.swaps) {
      ASSERT_FALSE(swap_files_of(temp, p.pid()).empty()) << c.program << ": its swap files went";
    }
    if (c.ignored) {
      ASSERT_TRUE(p.hold()) << c.program << " ended by itself, or did not stop within the bound";
      ASSERT_TRUE(p.send(c.ignored));
    }
    ASSERT_TRUE(p.send(c.signal)) << c.program << " ended by itself";
    if (c.ignored) p.let_go();

    working([&] { return p.wait_end(0).ended; });
    const tm_test::process_end end = p.wait_end(0);
    ASSERT_TRUE(end.ended) << c.program << ": the program did not end";
    EXPECT_TRUE(end.exited) << c.program << ": killed by signal " << end.signal << " instead of its exit";
    EXPECT_EQ(end.code, 0) << c.program;
    EXPECT_EQ(swap_files_of(temp, p.pid()), std::vector<std::string>{}) << c.program << ": swap files left";
  }

  static std::string* folder_;
  static bool picture_written_;
  x11_test::XServer server_;
  x11_test::WindowManager manager_;
};

std::string* EndSignalsOnScreen::folder_ = nullptr;
bool EndSignalsOnScreen::picture_written_ = false;

TEST_F(EndSignalsOnScreen, TheMapProgramEndsAsQuitDoesOnTheSessionsEnd) {
  run({"tarmelo", "^Tarmelo", SIGTERM, {kPicture, "-maxmem", kMaxmem}, true});
}

TEST_F(EndSignalsOnScreen, TheImageViewerEndsOnCtrlCInItsTerminal) {
  // The viewer makes its window once the picture is read, named after the file, or after
  // the reason it cannot show it.
  run({"sorbinel", ".", SIGINT, {kPicture, "-maxmem", kMaxmem}, true});
}

TEST_F(EndSignalsOnScreen, TheDiffusionProgramEndsWhenItsTerminalCloses) {
  run({"quellix", "^Quellix", SIGHUP, {"-diffuseoff"}, false});
}

TEST_F(EndSignalsOnScreen, UnderNohupTheDiffusionProgramOutlivesItsTerminal) {
  run({"quellix", "^Quellix", SIGTERM, {"-diffuseoff"}, false, true, SIGHUP});
}

}  // namespace
