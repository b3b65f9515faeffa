// One of the suite's programs started as a process that a test acts on while it runs:
// signals sent to it, held still and let go, and its end waited for with a bound.
//
// The program starts in a working folder of the test's choosing (so that it is given
// relative paths, as a user types them), with the test's environment changed by
// `env` ("NAME=value" sets a variable, "NAME" alone removes it), the test's sanitizer
// options among them (a sanitized program that leaks ends with an error). It starts as
// from a terminal, with the signals that ask a program to end (SIGTERM, SIGINT, SIGHUP)
// at their default action and no signal blocked, whatever the test inherited (a test
// run under nohup or as a script's background job ignores some of them).
// What it prints is discarded. The program is killed when the object goes, unless it
// ended before.
//
// Its peak resident size is its own: it is started through tm_fresh_start (built beside
// the test programs, tests/support/fresh_start.c), as the child of a small launcher that
// hands it over to the test program, rather than created from the test program, whose
// own peak Linux would count in the program's. What it wrote (the bytes of its write
// calls, /proc/<pid>/io) is read as it ends.
//
// wait_while_working waits for what a test needs of a program that works towards it (a
// swap file written, its end after a long read) for as long as the program keeps working,
// so that a loaded core, which slows the program, never fails the wait.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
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
  long long written = -1;  // the bytes it wrote (wchar), -1 when unknown
};

class program_process {
 public:
  // Real-time bounds of the steps that take a loaded machine a moment: the launcher's
  // start, and a program's stop once it is sent SIGSTOP.
  static constexpr int kStartBoundMs = 60000;
  static constexpr int kHoldBoundMs = 60000;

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
    const std::string launcher = launcher_path();
    int ids[2] = {-1, -1};
    if (!launcher.empty() && pipe2(ids, O_CLOEXEC) == 0)
      args.insert(args.begin(), launcher);
    std::vector<char*> a = c_strings(args), e = c_strings(vars);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (ids[1] >= 0) posix_spawn_file_actions_adddup2(&fa, ids[1], 3);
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
    if (ids[1] < 0) {
      const int rc = posix_spawn(&pid_, a[0], &fa, &attr, a.data(), e.data());
      if (rc != 0) pid_ = -1;
    } else {
      pid_ = through_launcher(a, e, &fa, &attr, ids);
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    return pid_ > 0;
  }

  int pid() const { return pid_; }

  // Sends a signal; false when the program has ended.
  bool send(int sig) { return pid_ > 0 && !end_.ended && kill(pid_, sig) == 0; }

  // Holds the program still (SIGSTOP) and returns once it is: true when it is held,
  // false when it had ended before, or when it was not seen stopped within the bound.
  bool hold(int bound_ms = kHoldBoundMs) {
    if (!send(SIGSTOP)) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    for (;;) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WUNTRACED | WNOHANG);
      if (r == pid_ && WIFSTOPPED(status)) return true;
      if (r == pid_) {
        record(status);
        return false;
      }
      if (r < 0 && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void let_go() { send(SIGCONT); }

  // Waits for the end within the bound (real time); `ended` false when it did not come.
  process_end wait_end(int bound_ms) {
    if (end_.ended || pid_ <= 0) return end_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    int status = 0;
    for (;;) {
      // Ended: what it wrote is read while it is still there to ask, then it is reaped.
      siginfo_t info{};
      if (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
        const long long written = written_bytes(pid_);
        struct rusage usage {};
        const pid_t r = wait4(pid_, &status, 0, &usage);
        if (r == pid_ && (WIFEXITED(status) || WIFSIGNALED(status))) {
          record(status);
          end_.peak_kb = usage.ru_maxrss;
          end_.written = written;
          return end_;
        }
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
      bool changed = false;
      for (const std::string& c : changes) changed = changed || c.substr(0, c.find('=')) == name;
      if (!changed) vars.push_back(v);
    }
    for (const std::string& c : changes)
      if (c.find('=') != std::string::npos) vars.push_back(c);
    return vars;
  }
  // tm_fresh_start beside the test program, empty when it is not there.
  static std::string launcher_path() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, size_t(n));
    path = path.substr(0, path.rfind('/') + 1) + "tm_fresh_start";
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
  }

  // Starts the launcher, which starts the program and ends: while it runs, this process
  // is a child subreaper, so that the program, orphaned as the launcher ends, becomes its
  // child. One start at a time, and the subreaper flag as it was afterwards: orphans of
  // other programs would otherwise become this process's zombies. The program's id, or -1.
  static pid_t through_launcher(std::vector<char*>& a, std::vector<char*>& e, posix_spawn_file_actions_t* fa,
                                posix_spawnattr_t* attr, int ids[2]) {
    static std::mutex one_at_a_time;
    std::lock_guard<std::mutex> lock(one_at_a_time);
    int was_subreaper = 0;
    prctl(PR_GET_CHILD_SUBREAPER, &was_subreaper);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    pid_t launcher = -1, program = -1;
    const int rc = posix_spawn(&launcher, a[0], fa, attr, a.data(), e.data());
    close(ids[1]);
    if (rc == 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartBoundMs);
      const std::string text = read_to_end(ids[0], until);
      int status = 0;
      if (!reaped(launcher, &status, until)) {
        kill(launcher, SIGKILL);
        while (waitpid(launcher, &status, 0) < 0 && errno == EINTR) {
        }
        status = -1;
      }
      const pid_t started = text.empty() ? -1 : pid_t(std::atol(text.c_str()));
      if (status == 0) {
        program = started;
      } else if (started > 0) {
        // The launcher was stopped short after it had started the program: that goes too.
        kill(started, SIGKILL);
        reaped(started, &status, std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartBoundMs));
      }
    }
    close(ids[0]);
    prctl(PR_SET_CHILD_SUBREAPER, was_subreaper);
    return program > 0 ? program : -1;
  }

  // What a descriptor gives until its end of file, or until `until` has passed.
  static std::string read_to_end(int fd, std::chrono::steady_clock::time_point until) {
    std::string text;
    char buf[32];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) < 0 && errno != EINTR) break;
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n > 0) text.append(buf, size_t(n));
      else if (errno != EINTR) break;
    }
    return text;
  }

  // Reaps the process once it ends, before `until`: false when it did not end in time.
  static bool reaped(pid_t pid, int* status, std::chrono::steady_clock::time_point until) {
    for (;;) {
      const pid_t r = waitpid(pid, status, WNOHANG);
      if (r == pid) return true;
      if (r < 0 && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // The bytes a process wrote (wchar of /proc/<pid>/io), -1 when they cannot be read.
  static long long written_bytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; in >> key;) {
      long long value = -1;
      in >> value;
      if (key == "wchar:") return value;
    }
    return -1;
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

// The processor time the process `pid` has used so far (utime and stime of
// /proc/<pid>/stat, in clock ticks); -1 once it is gone.
inline long long processor_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t paren = stat.rfind(')');  // the name may hold blanks and parentheses
  if (paren == std::string::npos) return -1;
  std::istringstream fields(stat.substr(paren + 2));
  std::string field;
  long long utime = -1, stime = -1;
  // After the name: state (3rd field) ... utime (14th), stime (15th).
  for (int at = 3; at <= 15 && fields >> field; ++at) {
    if (at == 14) utime = std::atoll(field.c_str());
    if (at == 15) stime = std::atoll(field.c_str());
  }
  return utime < 0 || stime < 0 ? -1 : utime + stime;
}

// Waits until `done()` holds, looking every 20 ms, for as long as the process `pid` works
// towards it: true once it holds; false once the process has used no processor time for
// `idle_ms` of real time (it waits for what never comes, or it is gone) or once `cap_ms`
// have passed in all (it works in circles). The time a loaded core takes to give the
// process its turns stretches the wait with the work, so no speed is asked of it.
template <class Done>
bool wait_while_working(pid_t pid, Done done, int idle_ms, int cap_ms) {
  const auto start = std::chrono::steady_clock::now();
  auto worked_at = start;
  long long ticks = processor_ticks(pid);
  while (!done()) {
    const auto now = std::chrono::steady_clock::now();
    const long long seen = processor_ticks(pid);
    if (seen > ticks) {
      ticks = seen;
      worked_at = now;
    }
    if (now - worked_at > std::chrono::milliseconds(idle_ms) || now - start > std::chrono::milliseconds(cap_ms))
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace tm_test
