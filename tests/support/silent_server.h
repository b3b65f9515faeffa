// A server that takes every connection on 127.0.0.1 (a port the system chose) and never
// says a word: what a print server that hangs looks like to its clients. The
// connections it took stay open until the object goes, so that a client waits on them
// rather than seeing them closed. Its own waits are real time (poll), never the
// platform's clock, so that a test on the virtual clock still stops it at once.
#pragma once
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/net_loopback.h"

namespace tm_test {

class SilentServer {
 public:
  SilentServer() : listener_(true) {
    thread_ = std::thread([this] { run(); });
  }
  ~SilentServer() {
    stop_ = true;
    thread_.join();
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  // "127.0.0.1:<port>", as CUPS_SERVER takes it.
  std::string address() const { return "127.0.0.1:" + std::to_string(listener_.port); }
  int connections() const { return taken_.load(); }

 private:
  void run() {
    std::vector<int> held;
    while (!stop_) {
      pollfd p{listener_.fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int fd = accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      held.push_back(fd);
      ++taken_;
    }
    for (int fd : held) close(fd);
  }

  loopback_socket listener_;
  std::atomic<bool> stop_{false};
  std::atomic<int> taken_{0};
  std::thread thread_;
};

}  // namespace tm_test
