// Keys pressed by a user: the viewer runs on a private X server under a window manager.
// With a folder of three pictures xdotool types Space and Shift+Space; the window's title
// names the shown file, so each step is read from it. With a calibration file, and then
// its picture, it types F12 and the two information windows are compared on the screen.
// Skipped when Xvfb, openbox or xdotool is missing, or when the program was not built
// beside the tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/test_env.h"
#include "tests/x11/x_program.h"

namespace {

class SorbinelKeys : public x11_test::ProgramOnScreen {
 protected:
  const char* program_name() const override { return "sorbinel"; }

  // The colour at the middle of the window on the screen; 0xFFFFFFFF when it cannot be seen.
  uint32_t colour_at_middle(const std::string& window) {
    const std::string g = xdotool({"getwindowgeometry", "--shell", window}).out;
    auto value = [&](const char* key) {
      const size_t at = g.find(std::string(key) + "=");
      return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + std::strlen(key) + 1);
    };
    x11_test::Capture cap;
    if (value("WIDTH") <= 0 || !x11_test::capture_screen(server_.display(), &cap)) return 0xFFFFFFFFu;
    return cap.at(value("X") + value("WIDTH") / 2, value("Y") + value("HEIGHT") / 2);
  }

  // Waits until the window's title names the file and its picture is on the screen: the
  // step is over, the viewer waits for the next key (a key pressed while it still loads
  // or draws is dropped, as a held key's repeats are).
  bool shows(const std::string& window, const std::string& title_pattern, uint32_t colour) {
    const auto until = x11_test::Clock::now() + std::chrono::seconds(30);
    while (x11_test::ms_left(until) > 0) {
      if (window_named(title_pattern, int(x11_test::ms_left(until))) == window && colour_at_middle(window) == colour)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The window's picture once two captures of it in a row agree (it is drawn); false
  // when it cannot be taken within the bound.
  bool settled_picture(const std::string& window, x11_test::Capture* out) {
    const auto until = x11_test::Clock::now() + std::chrono::seconds(20);
    x11_test::Capture before;
    while (x11_test::ms_left(until) > 0) {
      x11_test::Capture now;
      const x11_test::ToolResult r =
          x11_test::run_tool(server_.display(), {"import", "-window", window, "-depth", "8", "ppm:-"});
      if (r.ran && x11_test::parse_ppm(r.out, &now) && now.width > 0) {
        if (now.width == before.width && now.height == before.height && now.rgb == before.rgb) {
          *out = now;
          return true;
        }
        before = now;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

  // Starts the viewer in `dir` with `file` as a user types it there, presses F12 and
  // takes the information window's picture.
  void information_window(const std::string& dir, const std::string& file, x11_test::Capture* out) {
    SCOPED_TRACE(file);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    x11_test::RunningProgram run;
    const bool started = run.start(server_.display(), {program_, file}, dir + "home");
    std::filesystem::current_path(before);
    ASSERT_TRUE(started);
    std::string pattern = file;
    pattern.insert(pattern.find('.'), "\\");
    const std::string main = window_named(pattern, 60000);
    ASSERT_FALSE(main.empty()) << "the viewer never showed the file";
    // F12 pressed while the viewer still loads or draws is dropped: pressed again until
    // the window comes (it disables the main window, which takes no more keys then).
    std::string info;
    const auto until = x11_test::Clock::now() + std::chrono::seconds(30);
    while (info.empty() && x11_test::ms_left(until) > 0) {
      type_in(main, "F12");
      info = window_named("^File information$", 2000);
    }
    ASSERT_FALSE(info.empty()) << "no information window";
    ASSERT_TRUE(settled_picture(info, out));
  }
};

// Space steps forwards, Shift+Space backwards: forwards twice then back once shows the
// second file again.
TEST_F(SorbinelKeys, SpaceStepsForwardAndShiftSpaceStepsBack) {
  if (tm_test::on_path("import").empty()) GTEST_SKIP() << "ImageMagick's import is not installed";
  const std::string dir = tm_test::fresh_dir("sorbinel-keys");
  const std::string folder = dir + "pictures/";
  std::filesystem::create_directories(folder);
  for (const char* name : {"01_red.png", "02_green.png", "03_blue.png"})
    std::filesystem::copy_file(std::string(TM_FIXTURE_DIR) + "/sorbinel/browse/" + name, folder + name);
  std::filesystem::create_directories(dir + "home");
  x11_test::RunningProgram run;
  ASSERT_TRUE(run.start(server_.display(), {program_, folder}, dir + "home"));
  const std::string main = window_named("01_red\\.png", 60000);
  ASSERT_FALSE(main.empty()) << "the viewer never showed the first file";
  ASSERT_TRUE(shows(main, "01_red\\.png", 0xFF0000));
  struct step {
    const char* keys;
    const char* title;  // a pattern of the window's title
    uint32_t colour;    // of the picture
  };
  const step steps[] = {
      {"space", "02_green\\.png", 0x00FF00},
      {"space", "03_blue\\.png", 0x0000FF},
      {"shift+space", "02_green\\.png", 0x00FF00},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.keys);
    type_in(main, s.keys);
    ASSERT_TRUE(shows(main, s.title, s.colour))
        << "not shown: " << s.title << "; the title: " << xdotool({"getwindowname", main}).out;
  }
}

// F12 on a calibration file typed in its folder ("sorbinel relief.map"), then on the
// picture it calibrates ("sorbinel relief.png"): both information windows hold the same
// four rows (name, format, dimension, pixel size), so they are of one size, and their
// lower half, where the texts are the same, looks the same on the screen.
TEST_F(SorbinelKeys, F12OnACalibrationShowsTheRowsOfItsPicture) {
  if (tm_test::on_path("import").empty()) GTEST_SKIP() << "ImageMagick's import is not installed";
  const std::string dir = tm_test::fresh_dir("sorbinel-info");
  for (const char* name : {"relief.map", "relief.png"})
    std::filesystem::copy_file(std::string(TM_SOURCE_DIR) + "/data/samples/" + name, dir + name);
  std::filesystem::create_directories(dir + "home");
  x11_test::Capture map, png;
  ASSERT_NO_FATAL_FAILURE(information_window(dir, "relief.map", &map));
  ASSERT_NO_FATAL_FAILURE(information_window(dir, "relief.png", &png));
  ASSERT_EQ(map.width, png.width);
  ASSERT_EQ(map.height, png.height) << "the calibration's table has rows of its own";
  int differ = 0;
  for (int y = map.height / 2; y < map.height; ++y)
    for (int x = 0; x < map.width; ++x)
      if (map.at(x, y) != png.at(x, y)) ++differ;
  EXPECT_EQ(differ, 0) << "pixels of the lower rows differ";
}

}  // namespace
