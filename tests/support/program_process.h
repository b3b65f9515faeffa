// One of the suite's programs started as a process that a test acts on while it runs:
// signals sent to it, held still and let go, and its end waited for with a bound.
//
// The program starts in a working folder of the test's choosing (so that it is given
// relative paths, as a user types them), with the test's environment changed by
// `env` ("NAME=value" sets a variable, "NAME" alone removes it) and the leak check off
// (what a program leaves unfreed at its exit is not the test's concern). It starts as
// from a terminal, with the signals that ask a program to end (SIGTERM, SIGINT, SIGHUP)
// at their default action and no signal blocked, whatever the test inherited (a test
// run under nohup or as a script's background job ignores some of them).
// What it prints is discarded. The program is killed when the object goes, unless it
// ended before.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tm_test {

// How a process ended: by itself (its exit code) or killed by a signal.
struct process_end {
  bool ended = false;
  bool exited = false;
  int code = -1;    // the exit code when it exited
  int signal = 0;   // the signal that killed it
  long peak_kb = 0; // its peak resident size (ru_maxrss)
};

class program_process {
 public:
  program_process() = default;
  program_process(const program_process&) = delete;
  program_process& operator=(const program_process&) = delete;
  ~program_process() {
    if (pid_ <= 0 || end_.ended) return;
    kill(pid_, SIGKILL);
    kill(pid_, SIGCONT);
    waitpid(pid_, nullptr, 0);
  }

  bool start(const std::vector<std::string>& argv, const std::string& work_folder,
             const std::vector<std::string>& env = {}) {
    std::vector<std::string> vars = environment(env);
    std::vector<std::string> args = argv;
    std::vector<char*> a = c_strings(args), e = c_strings(vars);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (!work_folder.empty()) posix_spawn_file_actions_addchdir_np(&fa, work_folder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t end_signals, none;
    sigemptyset(&end_signals);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&end_signals, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &end_signals);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int rc = posix_spawn(&pid_, a[0], &fa, &attr, a.data(), e.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) pid_ = -1;
    return pid_ > 0;
  }

  int pid() const { return pid_; }

  // Sends a signal; false when the program has ended.
  bool send(int sig) { return pid_ > 0 && !end_.ended && kill(pid_, sig) == 0; }

  // Holds the program still (SIGSTOP) and returns once it is: true when it is held,
  // false when it had ended before.
  bool hold() {
    if (!send(SIGSTOP)) return false;
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WUNTRACED);
      if (r == pid_ && WIFSTOPPED(status)) return true;
      if (r == pid_) {
        record(status);
        return false;
      }
      if (r < 0 && errno != EINTR) return false;
    }
  }
  void let_go() { send(SIGCONT); }

  // Waits for the end within the bound (real time); `ended` false when it did not come.
  process_end wait_end(int bound_ms) {
    if (end_.ended || pid_ <= 0) return end_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    int status = 0;
    for (;;) {
      struct rusage usage {};
      const pid_t r = wait4(pid_, &status, WNOHANG, &usage);
      if (r == pid_ && (WIFEXITED(status) || WIFSIGNALED(status))) {
        record(status);
        end_.peak_kb = usage.ru_maxrss;
        return end_;
      }
      if (std::chrono::steady_clock::now() >= until) return end_;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  static std::vector<std::string> environment(const std::vector<std::string>& changes) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      const std::string name = v.substr(0, v.find('='));
      bool changed = name == "ASAN_OPTIONS";
      for (const std::string& c : changes) changed = changed || c.substr(0, c.find('=')) == name;
      if (!changed) vars.push_back(v);
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    vars.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
    for (const std::string& c : changes)
      if (c.find('=') != std::string::npos) vars.push_back(c);
    return vars;
  }
  static std::vector<char*> c_strings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (std::string& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
  }
  void record(int status) {
    end_.ended = true;
    end_.exited = WIFEXITED(status);
    end_.code = end_.exited ? WEXITSTATUS(status) : -1;
    end_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

  pid_t pid_ = -1;
  process_end end_;
};

}  // namespace tm_test
