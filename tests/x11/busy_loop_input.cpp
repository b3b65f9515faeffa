// The diffusion program used from the keyboard on a desktop while its window thread is
// busy: it runs on a private X server under a window manager (openbox), and xdotool acts
// as the user.
//
// - Fixes flood its live UDP input faster than its window can show them: the Diffusion
//   menu still opens its "Diffusion addresses" window, and Escape still closes it, while
//   the fixes go on coming.
// - The Diffusion menu's first item is chosen with Return and Ctrl+N typed right after it,
//   both while the program stands still (stopped), as on a loaded machine: the shortcut's
//   "Real time navigation" window opens, and the menu's command, which arrives after it,
//   opens no second window over it.
//
// Skipped when Xvfb, openbox or xdotool is missing; the program is built beside the tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net.h"
#include "tests/support/net_loopback.h"
#include "tests/support/test_env.h"
#include "tests/x11/x_program.h"

namespace {

using x11_test::Clock;

constexpr int kWindowBoundMs = 60000;  // a sanitized program's start, or a window asked for, on a loaded machine

// One NMEA sentence with its checksum.
std::string sentence(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// Fix number i: RMC and GGA, a second after the last, a little further east.
std::string fix(int i) {
  char time[16], lon[16];
  std::snprintf(time, sizeof time, "%02d%02d%02d.00", 12 + i / 3600 % 12, i / 60 % 60, i % 60);
  std::snprintf(lon, sizeof lon, "00651.%03d", i % 1000);
  return sentence(std::string("GPRMC,") + time + ",A,4554.600,N," + lon + ",E,10.0,90.0,111224,,,A") +
         sentence(std::string("GPGGA,") + time + ",4554.600,N," + lon + ",E,1,08,1.0,1000.0,M,50.0,M,,");
}

// Sends fixes to a UDP port of the loopback from a thread of its own, one after the other
// without a pause, until it goes.
class Flood {
 public:
  Flood() {
    // A port for the program to listen on: one the system gives and takes back, never
    // one of the fixed ports 7551-7559 that other tests hold.
    do {
      tm_test::loopback_socket probe(false);
      port_ = probe.port;
    } while (port_ >= 7551 && port_ <= 7559);
  }
  ~Flood() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  uint16_t port() const { return port_; }
  void start() {
    thread_ = std::thread([this] {
      const int fd = plat::net_open(false);
      const plat::net_addr to{tm_test::loopback_addr(), port_};
      for (int i = 0; !stop_; ++i) {
        const std::string datagram = fix(i);
        plat::net_sendto(fd, datagram.data(), datagram.size(), to);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      plat::net_close(fd);
    });
  }

 private:
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class BusyLoopInput : public x11_test::ProgramOnScreen {
 protected:
  const char* program_name() const override { return "quellix"; }

  // Starts the program (diffusion off: nothing is relayed) and returns its main window.
  std::string start(std::vector<std::string> args) {
    args.insert(args.begin(), {program_, "-diffuseoff"});
    if (!run_.start(server_.display(), args, tm_test::fresh_dir("busy-loop-home"))) return {};
    return window_named("^Quellix", kWindowBoundMs);
  }
  void keys(const std::string& k) { xdotool({"key", k}); }
  // Whether the window's title comes to hold `part` within the bound.
  bool title_shows(const std::string& window, const std::string& part, int bound_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    while (run_.running() && Clock::now() < until) {
      if (xdotool({"getwindowname", window}).out.find(part) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Waits until the program has used less than a tenth of a second of processor time in
  // a second, within the bound: whatever its loop had queued has been handled.
  bool settled(int bound_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    long cpu = run_.cpu_ms();
    while (run_.running() && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const long now = run_.cpu_ms();
      if (cpu >= 0 && now >= 0 && now - cpu < 100) return true;
      cpu = now;
    }
    return false;
  }

  x11_test::RunningProgram run_;
};

TEST_F(BusyLoopInput, TheMenuAndEscapeWorkWhileFixesFloodTheLiveInput) {
  Flood flood;
  const std::string main = start({"-navig", "UDP" + std::to_string(flood.port())});
  ASSERT_FALSE(main.empty()) << "the main window did not come";
  // The live input is open (the title names its port) before the fixes come.
  ASSERT_TRUE(title_shows(main, "UDP PORT", kWindowBoundMs)) << "the live input did not open";
  flood.start();
  xdotool({"windowactivate", "--sync", main});
  keys("alt+d");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  keys("Return");
  const std::string addresses = window_named("^Diffusion addresses$", kWindowBoundMs);
  ASSERT_FALSE(addresses.empty()) << "the Diffusion menu opened no window while the fixes came; its threads:\n"
                                  << run_.thread_stacks();
  xdotool({"windowactivate", "--sync", addresses});
  keys("Escape");
  EXPECT_TRUE(gone("^Diffusion addresses$", kWindowBoundMs)) << "Escape did not close the window while the fixes came";
  xdotool({"windowactivate", "--sync", main});
  keys("ctrl+q");
  EXPECT_EQ(run_.wait_exit(30000), 0) << "Ctrl+Q did not end the program while the fixes came";
}

TEST_F(BusyLoopInput, AMenuCommandTypedAheadOfAShortcutOpensNoSecondWindow) {
  const std::string main = start({});
  ASSERT_FALSE(main.empty()) << "the main window did not come";
  xdotool({"windowactivate", "--sync", main});
  keys("alt+d");  // the Diffusion menu, its first item "Diffusion addresses" lit
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run_.pause();
  keys("Return");
  keys("ctrl+n");
  run_.resume();
  ASSERT_FALSE(window_named("^Real time navigation$", kWindowBoundMs).empty()) << "Ctrl+N opened no window";
  ASSERT_TRUE(settled(kWindowBoundMs)) << "the program never fell idle";
  EXPECT_TRUE(xdotool({"search", "--onlyvisible", "--name", "^Diffusion addresses$"}).out.empty())
      << "the menu's command opened a second window over the navigation window";
}

}  // namespace
