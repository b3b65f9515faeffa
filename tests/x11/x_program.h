// The suite's programs driven as a user drives them, on a private X server
// (tests/x11/x_server.h) under a window manager.
//
// RunningProgram: one program started as a user starts it: DISPLAY names that server,
// the home folder is one of the test's own, the language is English, and the sanitizer
// options are the test's (a sanitized program that leaks ends with an error). Its
// standard output is discarded. The program is killed when the object
// goes, unless it ended by itself before.
//
// xdotool, window_named, window_gone: xdotool's looks and actions on a server.
//
// ProgramOnScreen: the fixture of such a test: Xvfb and openbox started for each case
// (the case is skipped when Xvfb, openbox, xprop or xdotool is missing), the program
// named by program_name() looked up beside the test program (skipped when it was not
// built there), and the looks and actions above on its server.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "tests/x11/x_server.h"

namespace x11_test {

// The path of a program built beside the running test program.
inline std::string program_beside_tests(const char* program) {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string self(buf, size_t(n));
  return self.substr(0, self.find_last_of('/') + 1) + program;
}

class RunningProgram {
 public:
  RunningProgram() = default;
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  // `extra_env`: further NAME=value words of the program's environment; `folder`: the
  // folder it starts in (this process's own when empty), which relative paths name;
  // `errors_to`: a file that takes its standard error (the test's own when empty).
  bool start(const std::string& display, const std::vector<std::string>& argv, const std::string& home,
             const std::vector<std::string>& extra_env = {}, const std::string& folder = {},
             const std::string& errors_to = {}) {
    home_ = home;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("HOME=", 0) == 0 ||
          v.rfind("LANG=", 0) == 0 || v.rfind("LC_", 0) == 0 || v.rfind("LANGUAGE=", 0) == 0 ||
          v.rfind("XDG_", 0) == 0)
        continue;
      env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("HOME=" + home);
    env.push_back("LANG=C");
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<std::string> args = argv;
    std::vector<char*> a = c_strings(args), e = c_strings(env);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (!errors_to.empty())
      posix_spawn_file_actions_addopen(&fa, 2, errors_to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
    const int rc = posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) pid_ = -1;
    return pid_ > 0;
  }

  // Sends the program a signal (the session's end, Ctrl+C in its terminal); false when it
  // is not running.
  bool signal(int sig) { return pid_ > 0 && kill(pid_, sig) == 0; }

  // Holds the program still, as a program busy with work is, and lets it go on: what the
  // user does meanwhile waits for it on the server.
  void pause() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  void resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }

  // The exit status once the program ended by itself within the bound (looked at once
  // at least, and kept for later calls); -1 otherwise.
  int wait_exit(int bound_ms) {
    if (ended_) return status_;
    if (pid_ <= 0) return -1;
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    int status = 0;
    for (;;) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      if (Clock::now() >= until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Whether the program was started and has not ended yet.
  bool running() { return pid_ > 0 && wait_exit(0) < 0; }

  // The program's home folder.
  const std::string& home() const { return home_; }

  // The processor time the program has used so far, in milliseconds (-1 when unknown).
  long cpu_ms() const {
    if (pid_ <= 0) return -1;
    FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
    if (!f) return -1;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');  // the name may hold blanks
    unsigned long utime = 0, stime = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
      return -1;
    return long((utime + stime) * 1000 / std::max(1L, sysconf(_SC_CLK_TCK)));
  }

  // The bytes the program has read so far through read calls (rchar of /proc/<pid>/io:
  // files, its swap files and sockets alike; whether from the disk or the page cache);
  // -1 when unknown.
  long long read_bytes() const {
    if (pid_ <= 0) return -1;
    FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/io").c_str(), "r");
    if (!f) return -1;
    long long rchar = -1;
    char line[128];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "rchar: %lld", &rchar) == 1) break;
    std::fclose(f);
    return rchar;
  }

  // The stacks of every thread of a program that is still running, as gdb prints them
  // (a hang's picture); "" when gdb is not installed or could not attach.
  std::string thread_stacks() {
    if (!running() || tm_test::on_path("gdb").empty()) return {};
    return run_tool("", {"gdb", "-batch", "-nx", "-p", std::to_string(pid_), "-ex", "thread apply all bt 20"}, 60000)
        .out;
  }

 private:
  std::string home_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

inline ToolResult xdotool(const std::string& display, std::vector<std::string> args, int bound_ms = 15000) {
  args.insert(args.begin(), "xdotool");
  return run_tool(display, args, bound_ms);
}

// The first visible window whose name matches, waiting for it within the bound; ""
// when none came.
inline std::string window_named(const std::string& display, const std::string& pattern, int bound_ms = 20000) {
  const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
  while (Clock::now() < until) {
    const ToolResult r = xdotool(display, {"search", "--onlyvisible", "--name", pattern}, 5000);
    if (r.ran && !r.out.empty()) return r.out.substr(0, r.out.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// Whether no visible window's name matches any more, within the bound.
inline bool window_gone(const std::string& display, const std::string& pattern, int bound_ms = 10000) {
  const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
  while (Clock::now() < until) {
    const ToolResult r = xdotool(display, {"search", "--onlyvisible", "--name", pattern}, 5000);
    if (r.out.empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class ProgramOnScreen : public ::testing::Test {
 protected:
  // The program's file name, built beside the test program.
  virtual const char* program_name() const = 0;
  // The server's screen, WIDTHxHEIGHTxDEPTH.
  virtual const char* screen() const { return "1280x1024x24"; }

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (tm_test::on_path(tool).empty()) GTEST_SKIP() << tool << " is not installed: the test needs it";
    if (!WindowManager::installed()) GTEST_SKIP() << "openbox or xprop is not installed";
    program_ = beside_tests(program_name());
    if (program_.empty() || !file_exists(program_.c_str())) GTEST_SKIP() << "no program " << program_;
    std::string why;
    ASSERT_TRUE(server_.start(&why, screen())) << why;
    ASSERT_TRUE(manager_.start(server_.display(), &why)) << why;
  }
  void TearDown() override {
    manager_.stop();
    server_.stop();
  }

  static std::string beside_tests(const char* name) { return program_beside_tests(name); }

  ToolResult xdotool(std::vector<std::string> args, int bound_ms = 15000) {
    return x11_test::xdotool(server_.display(), std::move(args), bound_ms);
  }
  // The first window whose name matches, waiting for it within the bound; "" when none came.
  std::string window_named(const std::string& pattern, int bound_ms = 20000) {
    return x11_test::window_named(server_.display(), pattern, bound_ms);
  }
  bool gone(const std::string& pattern, int bound_ms = 10000) {
    return window_gone(server_.display(), pattern, bound_ms);
  }
  // Gives the window the focus and types the keys there.
  void type_in(const std::string& window, const std::string& keys) {
    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", "--clearmodifiers", keys});
  }

  XServer server_;
  WindowManager manager_;
  std::string program_;
};

}  // namespace x11_test
