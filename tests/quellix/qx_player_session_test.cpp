// The live relay: an outside sender writes NMEA sentence groups into a UDP input port;
// a reader thread reads the port as the live session does and calls the live hooks;
// every selected listener gets each group unchanged, the loopback destination of the
// input port is unselected, and the window routines run only on the window thread
// (here the test's thread, through the display step of command 10). The program's exit
// during the relay ends the reader before it ends.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/hooks.h"
#include "core/line_store.h"
#include "core/socket.h"
#include "gps/gpsport.h"
#include "gps/navig.h"
#include "gps/nmea_parser.h"
#include "platform/net/net.h"
#include "platform/sys/thread.h"
#include "quellix/qx_shell.h"
#include "shell/framework/dispatcher.h"
#include "tests/support/net_loopback.h"
#include "tests/quellix/qx_builders_test_support.h"
#include "tests/quellix/qx_nmea_groups.h"
#include "tests/quellix/qx_player_fixture.h"

namespace qx_test {
namespace {

class QxNavigSession : public tm_test::QxBuildersFixture {
 protected:
  void SetUp() override {
    QxBuildersFixture::SetUp();
    env_.up();
    plat::use_virtual_clock(false);
    gpsport_register();
    socket_register_type();
    navig_display_reset();
    navig_session_hooks& h = get_navig_session_hooks();
    h.begin = qx_nav_begin;
    h.event = qx_nav_event;
    h.fix = qx_nav_fix;
  }
  void TearDown() override {
    navig_stop();
    EXPECT_TRUE(tm_test::wait_for([] { return !navig_reader_alive(); }, 20000));
    navig_display_reset();
    get_navig_session_hooks() = navig_session_hooks{};
    env_.down();
    QxBuildersFixture::TearDown();
  }
  WireEnv env_;
  Posts& posts_ = env_.posts;
};

TEST_F(QxNavigSession, RelaysEveryGroupOfAUdpInput) {
  const uint16_t input = tm_test::unused_loopback_port();
  int index = -1;
  std::string text;
  ASSERT_EQ(qx_add_destination("127.0.0.1", input, &index, &text, 0), 1);
  qx_reset_destinations();
  navig_start(nullptr, ("UDP" + std::to_string(input)).c_str(), nullptr, 0);
  ASSERT_TRUE(tm_test::wait_for([&] {
    qx_nav_display_step();
    return posts_.count(kQxResetSlot) > 0;
  }));
  qx_reset_destinations();

  // The input answers one sender at a time. Its first is this program: the STOP markers
  // sent before its loopback destination left the sending list; the display step makes
  // the input forget that sender when it takes their STOP. The outside sender's groups
  // go out once one of its probes has been relayed, so that none is refused as coming
  // from a second sender, and the wait for them starts from the last one sent.
  tm_test::loopback_socket sender(false);
  ASSERT_NE(sender.port, 0);
  const plat::net_addr to{tm_test::loopback_addr(), input};
  const std::string probe = with_checksum("$GPGSA,A,1,,,,,,,,,,,,,99.9,99.9,99.9");
  std::vector<std::string> got[std::size(env_.listeners)];
  auto relayed = [&](size_t wanted) {
    qx_nav_display_step();
    bool done = true;
    for (size_t i = 0; i < std::size(env_.listeners); ++i) {
      auto more = without_markers(env_.listeners[i].drain());
      got[i].insert(got[i].end(), more.begin(), more.end());
      done = done && size_t(std::count_if(got[i].begin(), got[i].end(), [&](const std::string& d) {
                       return d != probe;
                     })) >= wanted;
    }
    return done;
  };
  auto next_probe = std::chrono::steady_clock::now();
  ASSERT_TRUE(tm_test::wait_for([&] {
    if (std::chrono::steady_clock::now() >= next_probe) {
      plat::net_sendto(sender.fd, probe.data(), probe.size(), to);
      next_probe = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    }
    relayed(0);
    for (const auto& g : got)
      if (std::find(g.begin(), g.end(), probe) == g.end()) return false;
    return true;
  })) << "no datagram of the outside sender was relayed";

  std::vector<std::string> groups;
  for (int i = 0; i < 30; ++i) {
    groups.push_back(group(i));
    ASSERT_EQ(plat::net_sendto(sender.fd, groups.back().data(), groups.back().size(), to),
              long(groups.back().size()));
  }
  const bool all = tm_test::wait_for([&] { return relayed(groups.size()); });
  for (auto& g : got) g.erase(std::remove(g.begin(), g.end(), probe), g.end());
  EXPECT_TRUE(all) << got[0].size() << " and " << got[1].size() << " of " << groups.size() << " groups";
  for (const auto& g : got) EXPECT_EQ(g, groups);
}

// Closing the window while a live UDP source is relayed: the exit stops the live reader
// and waits until it has ended (it sends through the destination lists, the waiter list
// of the sockets and the trace log, all of which the end of the process destroys).
struct exit_called {
  int code;
};
void throw_exit(int code) { throw exit_called{code}; }

TEST_F(QxNavigSession, ClosingWhileRelayingEndsTheReaderBeforeTheExitEnds) {
  const uint16_t input = tm_test::unused_loopback_port();
  int index = -1;
  std::string text;
  ASSERT_EQ(qx_add_destination("127.0.0.1", input, &index, &text, 0), 1);
  qx_reset_destinations();
  navig_start(nullptr, ("UDP" + std::to_string(input)).c_str(), nullptr, 0);
  ASSERT_TRUE(tm_test::wait_for([&] {
    qx_nav_display_step();
    return posts_.count(kQxResetSlot) > 0;
  }));
  qx_reset_destinations();
  env_.drain_all();
  tm_test::loopback_socket peer(false);
  std::atomic<bool> sending{true};
  std::thread sender([&] {
    for (int i = 0; sending; ++i) {
      const std::string g = group(i % 50);
      plat::net_sendto(peer.fd, g.data(), g.size(), {tm_test::loopback_addr(), input});
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  // The relay is live: groups reach the listeners.
  ASSERT_TRUE(tm_test::wait_for([&] {
    qx_nav_display_step();
    return !without_markers(env_.listeners[0].drain()).empty();
  }));
  // Then the source falls silent: once its last datagram is relayed, the reader has
  // read all that came and waits in its socket read when the window is closed.
  sending = false;
  sender.join();
  const std::string last = with_checksum("$GPGSA,A,1,,,,,,,,,,,,,99.9,99.9,99.9");
  plat::net_sendto(peer.fd, last.data(), last.size(), {tm_test::loopback_addr(), input});
  ASSERT_TRUE(tm_test::wait_for([&] {
    qx_nav_display_step();
    const auto more = env_.listeners[0].drain();
    return std::find(more.begin(), more.end(), last) != more.end();
  }));

  const core_hooks saved = get_core_hooks();
  const qx_shell_hooks saved_shell = qx_get_shell_hooks();
  get_core_hooks().exit_program = throw_exit;
  qx_get_shell_hooks().navig_stop = navig_stop;
  int code = -1;
  try {
    qx_app_exit(0);
  } catch (const exit_called& e) {
    code = e.code;
  }
  const bool reader_alive = navig_reader_alive() != 0;
  get_core_hooks() = saved;
  qx_get_shell_hooks() = saved_shell;
  qx_exit_reset();
  app_set_closing(0);
  set_stop_request(0);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(reader_alive) << "the exit ended while the live reader still ran";
  EXPECT_EQ(navig_current_port(), nullptr);
  EXPECT_TRUE(plat::join_threads(10000));
}

}  // namespace
}  // namespace qx_test
