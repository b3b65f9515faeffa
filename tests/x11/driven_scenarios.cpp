// Driven scenarios: the suite's programs run on a private X server under a window manager
// (openbox) and are used through xdotool as a person uses them while their workers are
// busy. The map program is zoomed, scrolled, switched to negative and monochrome images,
// asked for its About box and its cursor coordinate system while a large image and a long
// track load and draw, and closed in the middle of a large load; the image viewer is
// zoomed while its information window opens and closes; the diffusion program relays a
// live UDP source and is closed by its window. The map program follows a live UDP source:
// navigation stopped from its key and the map zoomed after it, the navigation-track button
// clicked in bursts; it prints a page to the PDF file printer while the user zooms and
// switches to negative images (the screen must show what the same keys show without a
// print), and it is closed while a print waits for its dialog behind a large load.
//
// One table, one row per scenario: the program and its command line, what the user does,
// and how the user closes it. The program must then end by itself within kEndBoundMs with
// status 0. Under ThreadSanitizer (`make tsan`, halt_on_error) a data race between the
// user's actions and a worker ends the program at once with status 66 (the report is on
// the test's output); under AddressSanitizer a memory error ends it with another status;
// a program still running at the bound has hung. What the user could not do (a dialog
// that never opened, a load that failed) fails the row as well.
//
// The large inputs (a 4000 x 3000 image as PPM and as PNG, each with an OziExplorer map,
// and a 60,000-point GPX track) are written once per test program in its sandbox, on
// first use. The table runs as five suites (five instantiations, five processes for
// ctest), so that no one process runs for minutes. Skipped when Xvfb, openbox or xdotool
// is missing; the programs are built beside the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/net.h"
#include "tests/support/net_loopback.h"
#include "tests/support/test_env.h"
#include "tests/x11/large_inputs.h"
#include "tests/x11/x_program.h"
#include "tests/x11/x_user.h"

namespace {

using x11_test::User;

// Large enough that loading it and drawing it at the size of the screen take seconds
// even in an optimised build: every screen pixel is the mean of several image pixels.
constexpr int kImageWidth = 4000;
constexpr int kImageHeight = 3000;
constexpr int kTrackPoints = 60000;

constexpr int kWindowBoundMs = 60000;   // a sanitized program's start on a loaded machine
constexpr int kLoadBoundMs = 240000;    // the loads of a ThreadSanitizer build on two cores
constexpr int kDialogBoundMs = 30000;   // a dialog asked for while a worker is busy
constexpr int kEndBoundMs = 30000;      // from the user's close to the program's end
constexpr int kRoundsAfterLoads = 6;    // rounds of actions over the first redraws

// ---- The large inputs, written on first use ----------------------------------------------------

const std::string& inputs_dir() {
  static const std::string dir = tm_test::fresh_dir("driven-inputs");
  return dir;
}

const std::string& large_image() {
  static const std::string path = x11_test::write_ppm(inputs_dir() + "large.ppm", kImageWidth, kImageHeight);
  return path;
}

const std::string& large_map() {
  static const std::string path =
      large_image().empty() ? std::string()
                            : x11_test::write_ozi_map(inputs_dir() + "large.map", "large.ppm", kImageWidth, kImageHeight);
  return path;
}

const std::string& large_png_map() {
  static const std::string path =
      x11_test::write_png(inputs_dir() + "large.png", kImageWidth, kImageHeight).empty()
          ? std::string()
          : x11_test::write_ozi_map(inputs_dir() + "largepng.map", "large.png", kImageWidth, kImageHeight);
  return path;
}

const std::string& long_track() {
  static const std::string path = x11_test::write_gpx_track(inputs_dir() + "long.gpx", kTrackPoints);
  return path;
}

// ---- A live NMEA source on the loopback --------------------------------------------------------

// One NMEA sentence with its checksum.
std::string sentence(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// Fix number i, as a receiver sends it: RMC and GGA, a second after the last, a little
// further east.
std::string fix(int i) {
  char time[16], lon[16];
  std::snprintf(time, sizeof time, "%02d%02d%02d.00", 12 + i / 3600 % 12, i / 60 % 60, i % 60);
  std::snprintf(lon, sizeof lon, "00651.%03d", i % 1000);
  return sentence(std::string("GPRMC,") + time + ",A,4554.600,N," + lon + ",E,10.0,90.0,111224,,,A") +
         sentence(std::string("GPGGA,") + time + ",4554.600,N," + lon + ",E,1,08,1.0,1000.0,M,50.0,M,,");
}

// Sends fixes to the program's UDP port from a thread of its own, about twenty a second,
// and counts the datagrams the program relays to the test's own port; stops when it goes.
class LiveSource {
 public:
  LiveSource() : relay_(false) {
    // A port for the program to listen on: one the system gives and takes back, never
    // one of the fixed ports 7551-7559 that other tests hold.
    do {
      tm_test::loopback_socket probe(false);
      source_port_ = probe.port;
    } while (source_port_ >= 7551 && source_port_ <= 7559);
  }
  ~LiveSource() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  LiveSource(const LiveSource&) = delete;
  LiveSource& operator=(const LiveSource&) = delete;

  uint16_t source_port() const { return source_port_; }
  uint16_t relay_port() const { return relay_.port; }
  void start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  int relayed() const { return relayed_.load(); }

 private:
  void run() {
    const int fd = plat::net_open(false);
    const plat::net_addr to{tm_test::loopback_addr(), source_port_};
    char buf[2048];
    plat::net_addr from;
    for (int i = 0; !stop_; ++i) {
      const std::string datagram = fix(i);
      plat::net_sendto(fd, datagram.data(), datagram.size(), to);
      while (plat::net_recvfrom(relay_.fd, buf, sizeof buf, &from, 50) > 0) ++relayed_;
    }
    plat::net_close(fd);
  }

  tm_test::loopback_socket relay_;
  uint16_t source_port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> relayed_{0};
  std::thread thread_;
};

// A print server that answers nothing: each connection is held for kSlowPrintServerMs
// and closed, so that every print spends about twice that long listing the printers (it
// connects twice) before it asks for its dialog, the file printers alone being then
// offered, and the user can close the program meanwhile: within the exit's 3-second wait
// for the workers. No print reaches the machine's own print server.
constexpr int kSlowPrintServerMs = 1000;

class SlowPrintServer {
 public:
  SlowPrintServer() : listener_(true) {
    thread_ = std::thread([this] { run(); });
  }
  ~SlowPrintServer() {
    stop_ = true;
    thread_.join();
  }
  SlowPrintServer(const SlowPrintServer&) = delete;
  SlowPrintServer& operator=(const SlowPrintServer&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(listener_.port); }

 private:
  void run() {
    std::vector<std::pair<int, x11_test::Clock::time_point>> held;
    while (!stop_) {
      plat::net_addr peer;
      const int fd = plat::net_accept(listener_.fd, &peer, 50);
      if (fd >= 0) held.emplace_back(fd, x11_test::Clock::now() + std::chrono::milliseconds(kSlowPrintServerMs));
      for (auto it = held.begin(); it != held.end();) {
        if (x11_test::Clock::now() < it->second) {
          ++it;
          continue;
        }
        plat::net_close(it->first);
        it = held.erase(it);
      }
    }
    for (const auto& h : held) plat::net_close(h.first);
  }

  tm_test::loopback_socket listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// ---- What the user does ------------------------------------------------------------------------

// Zoom in and out by the keys (F1 and F2, the keypad's + and -) and turn the wheel over the map.
void zoom_round(User& u) {
  const User::Size s = u.size();
  u.keys("F1 KP_Add");
  u.wheel(s.width / 2, s.height / 2, true);
  User::pause(150);
  u.keys("F2 KP_Subtract");
  u.wheel(s.width / 2, s.height / 2, false);
  User::pause(150);
}

// Scroll by the keys, by clicks on the scroll bars' arrows and on the vertical bar's track,
// and by dragging the map. The bars are 16 pixels wide along the right and bottom edges
// of the map, which starts below the 20-pixel menu bar and right of the toolbar.
void scroll_round(User& u) {
  const User::Size s = u.size();
  const int right = s.width - 9, bottom = s.height - 11;  // the middles of the two bars
  u.keys("Next Right Down");
  u.click(s.width - 26, bottom);  // the horizontal bar's right arrow
  u.click(right, s.height - 26);  // the vertical bar's down arrow
  u.click(right, s.height * 3 / 4);
  User::pause(150);
  u.drag(s.width / 2, s.height / 2, s.width / 2 - 160, s.height / 2 - 120);
  u.keys("Prior Left Up");
  u.click(38, bottom);  // the horizontal bar's left arrow
  u.click(right, 29);   // the vertical bar's up arrow
  u.click(right, s.height / 4);
  User::pause(150);
}

// Display > Negative images, then Display > Monochrome images (the fourth and third items
// from the end of the Display menu).
void display_round(User& u) {
  u.menu("alt+d", 4);
  User::pause(400);
  u.menu("alt+d", 3);
  User::pause(400);
}

// Opens a dialog from a menu as a user does: when it has not come after a while, the
// menu is tried again (a menu that a window closing under it ended, as when a load's
// progress window goes, drops the key that would have chosen the item), within the
// dialog bound in all. "" when it never came: the user-interface thread stood still, or
// every try was lost.
constexpr int kMenuTries = 3;

std::string open_from_menu(User& u, const std::string& alt_key, int ups, const std::string& pattern) {
  for (int i = 0; i < kMenuTries && u.running(); ++i) {
    u.menu(alt_key, ups);
    const std::string found = u.window(pattern, kDialogBoundMs / kMenuTries);
    if (!found.empty()) return found;
  }
  return {};
}

// About > About Tarmelo (the About menu's first item), answered with Enter.
void about_round(User& u) {
  const std::string box = open_from_menu(u, "alt+a", 0, "^About Tarmelo$");
  if (box.empty()) return u.missing_window("About > About Tarmelo opened no box");
  u.answer(box, "Return");
  User::pause(200);
}

// Display > Cursor coordinate system... (the seventh choosable item from the end of the
// Display menu), closed with Escape.
void cursor_system_round(User& u) {
  const std::string dialog = open_from_menu(u, "alt+d", 7, "^Choose cursor coordinates system$");
  if (dialog.empty()) return u.missing_window("Display > Cursor coordinate system... opened no dialog");
  u.answer(dialog, "Escape");
  User::pause(200);
}

void zoom_during_first_load(User& u, LiveSource&) {
  u.act_while_loading(zoom_round, "WGS 84", kRoundsAfterLoads, kLoadBoundMs);
}

void scroll_during_load(User& u, LiveSource&) {
  u.act_while_loading(scroll_round, "WGS 84", kRoundsAfterLoads, kLoadBoundMs);
}

void display_modes_during_passes(User& u, LiveSource&) {
  u.act_while_loading(display_round, "WGS 84", kRoundsAfterLoads, kLoadBoundMs);
}

// The About box decodes the program's icon while the map's PNG is read; the map must
// still load whole.
void about_during_png_load(User& u, LiveSource&) {
  u.act_while_loading(about_round, "WGS 84", 0, kLoadBoundMs);
}

void cursor_system_during_track_load(User& u, LiveSource&) {
  u.act_while_loading(cursor_system_round, "WGS 84", 0, kLoadBoundMs);
}

// The viewer zoomed out, its information window (F12) opened while that zoom's pass
// runs, closed again (the window disables the viewer's own while it is open), and the
// viewer zoomed in, over the first redraws of the loaded image.
void viewer_round(User& u) {
  u.keys("F2");
  u.keys("F12");
  const std::string info = u.window("^File information$", kDialogBoundMs);
  if (info.empty()) return u.missing_window("F12 opened no information window");
  u.answer(info, "Escape");
  u.keys("F1");
  User::pause(600);
}

void viewer_zoom_with_information(User& u, LiveSource&) {
  u.act_while_loading(nullptr, "large.ppm", 0, kLoadBoundMs);
  for (int i = 0; i < 4 && u.running(); ++i) viewer_round(u);
}

// The relay works (datagrams come back relayed) before the window is closed; the source
// goes on sending until the program has ended.
void relay_live_source(User& u, LiveSource& live) {
  live.start();
  const auto until = x11_test::Clock::now() + std::chrono::milliseconds(kWindowBoundMs);
  while (u.running() && live.relayed() < 20 && x11_test::Clock::now() < until) User::pause(100);
  if (live.relayed() < 20) u.problem("the live source was not relayed (" + std::to_string(live.relayed()) + " datagrams)");
}

// The close comes while the first load is under way.
void close_during_load(User& u, LiveSource&) {
  if (!u.title_shows("Loading", kWindowBoundMs)) return u.problem("no load was seen under way");
  User::pause(500);
}

// ---- Live navigation and printing ----------------------------------------------------------------

// Buttons of the toolbar along the left edge, below the menu bar (open, a separator,
// three zooms, a separator, then these): the navigation track and Negative images.
constexpr int kTrackButtonX = 14, kTrackButtonY = 141;
constexpr int kNegativeButtonX = 14, kNegativeButtonY = 164;

// Navigation follows the live source until the markers and the track are drawn.
bool navigation_shown(User& u, LiveSource& live) {
  live.start();
  if (!u.title_shows("Navigation", kWindowBoundMs)) {
    u.problem("live navigation did not start");
    return false;
  }
  User::pause(3000);
  return true;
}

// Gps > Navigation unchecked by its key while fixes arrive: the reader stops and frees
// its port; the map is zoomed afterwards, drawing the track and the markers again.
void navigation_stopped_then_zoom(User& u, LiveSource& live) {
  if (!navigation_shown(u, live)) return;
  u.keys("F1 F2");
  User::pause(300);
  u.keys("ctrl+n");
  User::pause(300);
  for (int i = 0; i < 4 && u.running(); ++i) {
    u.keys("F2 F1 F2");
    User::pause(400);
  }
}

// The navigation-track button clicked in bursts of 2 to 24 clicks, 5 to 80 ms apart, with
// zoom keys between them, while fixes arrive over a long track that each pass draws.
void track_button_bursts(User& u, LiveSource& live) {
  if (!navigation_shown(u, live)) return;
  const int counts[] = {2, 24, 7, 13, 4, 19, 10, 22, 3, 16};
  const int delays[] = {5, 80, 20, 11, 40, 7, 60, 15, 30, 9};
  for (int round = 0; round < 4 && u.running(); ++round)
    for (int i = 0; i < 10 && u.running(); ++i) {
      u.clicks(kTrackButtonX, kTrackButtonY, counts[i], delays[(i + round) % 10]);
      u.keys(i % 2 ? "F1" : "F2");
    }
  User::pause(500);
}

// What the map shows, right of the toolbar and below the menu bar, once it settled.
constexpr int kMapLeft = 40, kMapTop = 22, kMapBottom = 0;
std::vector<uint32_t> map_picture(User& u) { return u.settled_picture(kMapLeft, kMapTop, kMapBottom, kLoadBoundMs); }

// A PDF file in the program's home folder within the bound.
bool pdf_written(User& u, int bound_ms) {
  const auto until = x11_test::Clock::now() + std::chrono::milliseconds(bound_ms);
  while (u.running() && x11_test::Clock::now() < until) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(u.home(), ec))
      if (e.path().extension() == ".pdf" && e.file_size(ec) > 0) return true;
    User::pause(200);
  }
  return false;
}

// How many pixels of two pictures of the map differ, and the box around them.
std::string where_they_differ(User& u, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return " (pictures of different sizes)";
  const int w = std::max(1, u.size().width - kMapLeft);
  int n = 0, x0 = w, y0 = 1 << 30, x1 = -1, y1 = -1;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const int x = int(i % size_t(w)), y = int(i / size_t(w));
    ++n;
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  return " (" + std::to_string(n) + " pixels, from " + std::to_string(x0) + "," + std::to_string(y0) + " to " +
         std::to_string(x1) + "," + std::to_string(y1) + " of the map)";
}

// Three zooms in, then Negative images by the toolbar's button (a click, which no menu
// that a closing window ends can lose).
void zoom_and_negative(User& u) {
  u.keys("F1 F1 F1");
  u.click(kNegativeButtonX, kNegativeButtonY);
}
// Back to the global view, and Negative images off again.
void back_to_the_start(User& u) {
  u.keys("F4");
  u.click(kNegativeButtonX, kNegativeButtonY);
}

// A page printed to the PDF file printer while the user zooms and switches to negative
// images: the screen then shows what the same keys show without a print (typed again
// from the same global view once the print is over).
void zoom_and_negative_while_printing(User& u, LiveSource&) {
  u.act_while_loading(nullptr, "WGS 84", 0, kLoadBoundMs);
  // The view the load chose once drawn (it comes a moment after the load), then the
  // global view, which the comparison starts from.
  if (map_picture(u).empty()) return u.problem("the map never settled after the load");
  u.keys("F4");
  const std::vector<uint32_t> start = map_picture(u);
  if (start.empty()) return u.problem("the map never settled before the print");
  u.keys("ctrl+p");
  const std::string dialog = u.window("^Print$", kDialogBoundMs);
  if (dialog.empty()) return u.missing_window("Ctrl+P opened no print dialog");
  u.answer(dialog, "Return");
  // The keys are spread over the print, so that some come while the page is drawn.
  for (int i = 0; i < 3; ++i) {
    User::pause(600);
    u.keys("F1");
  }
  u.click(kNegativeButtonX, kNegativeButtonY);
  if (!pdf_written(u, kLoadBoundMs)) return u.problem("the print wrote no PDF file");
  const std::vector<uint32_t> printed = map_picture(u);
  if (printed.empty()) return u.problem("the map never settled after the print");
  if (printed == start) return u.problem("the zoom and Negative typed while the page printed did not reach the screen");
  back_to_the_start(u);
  const std::vector<uint32_t> again = map_picture(u);
  if (again != start) return u.problem("the global view differs from the one before the print" + where_they_differ(u, again, start));
  zoom_and_negative(u);
  const std::vector<uint32_t> plain = map_picture(u);
  if (plain != printed)
    u.problem("the screen after keys typed during a print differs from the same keys without one" +
              where_they_differ(u, printed, plain));
}

// Ctrl+P, then the session's end while the print still lists its printers: the print
// asks for its dialog once the exit has begun. That question is answered "cancelled": a
// dialog opened by the exit's wait for the workers, with no main window, would never
// end. (Keys typed meanwhile are kept for the dialog the print opens, and would not
// reach the exit.)
void end_while_a_print_waits(User& u, LiveSource&) {
  u.keys("ctrl+p");
  User::pause(300);
  u.end_session();
  u.running_after(kEndBoundMs);
}

// ---- The table ---------------------------------------------------------------------------------

struct Scenario {
  const char* name;
  const char* suite;  // the instantiation that runs it
  const char* program;
  std::vector<std::string> (*command_line)(const LiveSource&);
  const char* main_window;  // the main window's name, a regular expression
  void (*drive)(User&, LiveSource&);
  const char* close;  // keys typed on the main window to end the program
};

std::vector<std::string> no_file(const LiveSource&) { return {}; }
std::vector<std::string> map_and_track(const LiveSource&) { return {large_map(), "-load", long_track()}; }
std::vector<std::string> map_alone(const LiveSource&) { return {large_map()}; }
std::vector<std::string> png_map(const LiveSource&) { return {large_png_map()}; }
std::vector<std::string> track_alone(const LiveSource&) { return {"-load", long_track()}; }
std::vector<std::string> image_alone(const LiveSource&) { return {large_image()}; }
std::vector<std::string> live_navigation(const LiveSource& live) {
  return {"-navig", "UDP" + std::to_string(live.source_port())};
}
// The long track lies where the live source's fixes go: every pass draws it.
std::vector<std::string> navigation_over_track(const LiveSource& live) {
  return {"-load", long_track(), "-navig", "UDP" + std::to_string(live.source_port())};
}
std::vector<std::string> live_relay(const LiveSource& live) {
  return {"-navig", "UDP" + std::to_string(live.source_port()),
          "-diffuse_127.0.0.1:" + std::to_string(live.relay_port())};
}

constexpr const char* kMapWindow = "^(Tarmelo|Loading|Navigation)";

const Scenario kScenarios[] = {
    {"ZoomKeysAndWheelDuringTheFirstLoad", "Views", "tarmelo", map_and_track, kMapWindow, zoom_during_first_load,
     "ctrl+q"},
    {"ScrollingDuringLoadAndDrawing", "Views", "tarmelo", map_and_track, kMapWindow, scroll_during_load, "ctrl+q"},
    {"NegativeAndMonochromeDuringPasses", "Views", "tarmelo", map_alone, kMapWindow, display_modes_during_passes,
     "ctrl+q"},
    {"AboutBoxDuringAPngMapLoad", "Dialogs", "tarmelo", png_map, kMapWindow, about_during_png_load, "ctrl+q"},
    {"CursorSystemDialogDuringATrackLoad", "Dialogs", "tarmelo", track_alone, kMapWindow,
     cursor_system_during_track_load, "ctrl+q"},
    {"ViewerZoomWithItsInformationWindow", "Dialogs", "sorbinel", image_alone, "large\\.ppm",
     viewer_zoom_with_information, "Escape"},
    {"RelayOfALiveUdpSourceClosedByItsWindow", "Endings", "quellix", live_relay, "^Quellix", relay_live_source,
     "alt+F4"},
    {"CtrlQDuringALargeLoad", "Endings", "tarmelo", map_and_track, kMapWindow, close_during_load, "ctrl+q"},
    {"WindowCloseDuringALargeLoad", "Endings", "tarmelo", map_and_track, kMapWindow, close_during_load, "alt+F4"},
    {"SessionEndWhileAPrintWaitsForItsDialog", "Endings", "tarmelo", no_file, kMapWindow, end_while_a_print_waits,
     "ctrl+q"},
    {"LiveNavigationStoppedByItsKeyThenZoomed", "Navigation", "tarmelo", live_navigation, kMapWindow,
     navigation_stopped_then_zoom, "ctrl+q"},
    {"NavigationTrackButtonInBursts", "Navigation", "tarmelo", navigation_over_track, kMapWindow, track_button_bursts,
     "ctrl+q"},
    {"ZoomAndNegativeWhileAPagePrints", "Printing", "tarmelo", map_alone, kMapWindow,
     zoom_and_negative_while_printing, "ctrl+q"},
};

// gtest prints a row by its name.
void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

std::vector<Scenario> rows_of(const std::string& suite) {
  std::vector<Scenario> rows;
  for (const Scenario& s : kScenarios)
    if (suite == s.suite) rows.push_back(s);
  return rows;
}

// ---- The test ----------------------------------------------------------------------------------

class DrivenScenario : public x11_test::ProgramOnScreen, public ::testing::WithParamInterface<Scenario> {
 protected:
  const char* program_name() const override { return GetParam().program; }
  std::string hang_picture(const std::string& main);

  x11_test::RunningProgram run_;
};

std::string end_status(int status) {
  if (status < 0) return "did not end within " + std::to_string(kEndBoundMs / 1000) + " s of the close: it hangs";
  if (status == 66) return "ended with status 66: a ThreadSanitizer report (above)";
  return "ended with status " + std::to_string(status) + " (a sanitizer's report, if any, is above)";
}

// What a program that did not end shows: whether the close reached its main window, and
// where each of its threads is.
std::string DrivenScenario::hang_picture(const std::string& main) {
  const bool shown = xdotool({"getwindowname", main}).ran;
  return std::string("; its main window is ") + (shown ? "still there" : "gone") + "; its threads:\n" +
         run_.thread_stacks();
}

TEST_P(DrivenScenario, EndsCleanlyOnceClosed) {
  const Scenario& row = GetParam();
  LiveSource live;
  std::vector<std::string> args = row.command_line(live);
  for (const std::string& a : args) ASSERT_FALSE(a.empty()) << "an input file could not be written";
  args.insert(args.begin(), program_);
  // No print reaches the machine's own printers: the print server named here answers
  // nothing, and the PDF file printer writes into the home folder.
  SlowPrintServer print_server;
  const std::string home = tm_test::fresh_dir("driven-home");
  ASSERT_TRUE(run_.start(server_.display(), args, home, {"CUPS_SERVER=" + print_server.address()}));
  const std::string main = window_named(row.main_window, kWindowBoundMs);
  ASSERT_FALSE(main.empty()) << "the main window did not come"
                             << (run_.running() ? "" : "; the program " + end_status(run_.wait_exit(0)));

  User user(server_.display(), &run_, main);
  row.drive(user, live);
  const bool closed = run_.running();
  if (closed) user.keys(row.close);
  const int status = run_.wait_exit(kEndBoundMs);
  EXPECT_EQ(status, 0) << (closed ? "closed by " + std::string(row.close) : std::string("while the user acted"))
                       << ", the program " << end_status(status) << (status < 0 ? hang_picture(main) : "");
  for (const std::string& p : user.problems()) ADD_FAILURE() << p;
}

std::string row_name(const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Views, DrivenScenario, ::testing::ValuesIn(rows_of("Views")), row_name);
INSTANTIATE_TEST_SUITE_P(Dialogs, DrivenScenario, ::testing::ValuesIn(rows_of("Dialogs")), row_name);
INSTANTIATE_TEST_SUITE_P(Endings, DrivenScenario, ::testing::ValuesIn(rows_of("Endings")), row_name);
INSTANTIATE_TEST_SUITE_P(Navigation, DrivenScenario, ::testing::ValuesIn(rows_of("Navigation")), row_name);
INSTANTIATE_TEST_SUITE_P(Printing, DrivenScenario, ::testing::ValuesIn(rows_of("Printing")), row_name);

}  // namespace
