// The programs ended from outside, as a desktop session ends them (SIGTERM), as the user
// does with Ctrl+C in their terminal (SIGINT) or as a closed terminal does (SIGHUP): each
// ends as its own Quit ends it, exit code 0, and the swap files it was writing are gone
// from its temporary folder.
//
// Each program runs headless as a user types it (relative paths), with a home folder of
// its own: the map program and the image viewer on a picture far larger than their memory
// ceiling, so that they write swap files while they load it; the diffusion program
// (which runs embedded, without temporary files) replaying a track to a UDP port of the
// test, where its datagrams show that it runs.
// Once the swap files are there (or the first datagram came) the program is held still,
// so that the signal is known to arrive before the program would have ended by itself,
// then signalled and let go. The programs are the ones built beside the test program.
//
// A program started the way that asks it to outlive its terminal keeps running: under
// coreutils' nohup (SIGHUP ignored), or as a job a script starts in the background (a
// shell without job control, dash as bash, ignores SIGINT in the jobs it starts with
// '&'; the script is run by sh, as given, with its own '&'). Held still, it is
// sent that signal and then SIGTERM: it ends with code 0 through its Quit, the ignored
// signal having been discarded; taken as a first request, the ignored signal would make
// SIGTERM the second one, which kills the program. Under nohup the map program, sent
// SIGHUP mid-run, goes on to its natural headless end and leaves its picture.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net.h"
#include "tests/support/net_loopback.h"
#include "tests/support/program_process.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// The picture: 7000 x 7000 RGB pixels, 147 MB, as a binary PPM file.
constexpr int kPictureSide = 7000;
constexpr const char kPicture[] = "large.ppm";
// The memory ceiling the programs are given ("-maxmem", megabytes). A sanitizer's own
// memory counts in what a program holds, so a sanitized program is given more; in every
// build the picture is far larger than what remains for it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr const char kMaxmem[] = "200";
#else
constexpr const char kMaxmem[] = "100";
#endif
// A sanitized program reads the picture in some seconds, and many times longer on a
// loaded core. What a program works towards (its first swap file or datagram, its end) is
// waited for as long as it keeps working (tm_test::wait_while_working): it has failed
// once it has used no processor time for kIdleBoundMs, or worked for kWorkCapMs in all.
// The steps of the test's own (a script's job started, a program held still) have
// kStepBoundMs.
constexpr int kIdleBoundMs = 30000;
constexpr int kWorkCapMs = 900000;
constexpr int kStepBoundMs = 60000;

const char* signal_name(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "another signal";
  }
}

std::string track_gpx() {
  std::string gpx =
      "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
      "<trk><name>T</name><trkseg>\n";
  for (int i = 0; i < 20; ++i)
    gpx += "<trkpt lat=\"45." + std::to_string(1000 + i) + "\" lon=\"6.0\"><time>2020-05-01T10:00:" +
           (i < 10 ? "0" : "") + std::to_string(i) + "Z</time></trkpt>\n";
  return gpx + "</trkseg></trk></gpx>\n";
}

// Looks every 20 ms whether `done` holds, within a real-time bound: the program is
// another process, which no virtual clock drives.
template <class Done>
bool wait_until(Done done, int bound_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The files of the process `pid` in a temporary folder: named "<pid>_<store>_<file>".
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

// How the user starts the program: typed in a terminal, under nohup, or in the
// background by a script.
enum class start_as { typed, nohup, script_job };

// The script's job: the program started with '&', its process id written to the file
// given first, and waited for, so that the shell ends with the program's status (128 +
// the signal when a signal killed it).
constexpr const char kScriptJob[] = "pid_file=$1; shift; \"$@\" & echo $! > \"$pid_file\"; wait $!";

// The program as the user started it. Typed or under nohup, it is the process the test
// starts (nohup becomes the program); a script's job is the shell's child, held still
// and let go through its process id, and killed with the shell when the test stops early.
class started_program {
 public:
  started_program() = default;
  ~started_program() {
    if (how_ == start_as::script_job && pid_ > 0 && !ended()) kill(pid_, SIGKILL);
  }

  bool start(start_as how, const std::vector<std::string>& program_argv, const std::string& folder,
             const std::vector<std::string>& env, const std::string& pid_file) {
    how_ = how;
    std::vector<std::string> argv;
    if (how == start_as::nohup) argv = {tm_test::on_path("nohup")};
    if (how == start_as::script_job) argv = {tm_test::on_path("sh"), "-c", kScriptJob, "sh", pid_file};
    if (!argv.empty() && argv[0].empty()) return false;
    argv.insert(argv.end(), program_argv.begin(), program_argv.end());
    if (!launcher_.start(argv, folder, env)) return false;
    if (how != start_as::script_job) {
      pid_ = launcher_.pid();
      return true;
    }
    std::string text;
    wait_until([&] { return (text = tm_test::file_text(pid_file)).find('\n') != std::string::npos || ended(); },
               kStepBoundMs);
    pid_ = std::atoi(text.c_str());
    return pid_ > 0;
  }

  int pid() const { return pid_; }
  bool ended() { return launcher_.wait_end(0).ended; }
  bool send(int sig) { return pid_ > 0 && !ended() && kill(pid_, sig) == 0; }
  void let_go() { send(SIGCONT); }

  // Holds the program still; false when it had ended before.
  bool hold() {
    if (how_ != start_as::script_job) return launcher_.hold();
    if (!send(SIGSTOP)) return false;
    char state = '?';
    wait_until([&] { return (state = state_of(pid_)) == 'T' || state == 'Z' || ended(); }, kStepBoundMs);
    return state == 'T';
  }

  // Waits for what the program works towards for as long as it keeps working.
  template <class Done>
  bool wait_while_working(Done done) {
    return tm_test::wait_while_working(pid_, done, kIdleBoundMs, kWorkCapMs);
  }

  // Its end, once it came while the program worked towards it.
  tm_test::process_end wait_end() {
    wait_while_working([&] { return ended(); });
    tm_test::process_end end = launcher_.wait_end(0);
    if (how_ == start_as::script_job && end.exited && end.code > 128) {
      end.exited = false;
      end.signal = end.code - 128;
      end.code = -1;
    }
    return end;
  }

 private:
  // The state letter of /proc/<pid>/stat ('T' stopped, 'Z' ended), '?' when gone.
  static char state_of(int pid) {
    const std::string stat = tm_test::file_text("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
  }

  start_as how_ = start_as::typed;
  tm_test::program_process launcher_;
  int pid_ = -1;
};

struct end_case {
  const char* program;
  int signal;
  std::vector<std::string> args;  // after the program's name; "<port>" stands for the test's UDP port
  bool swaps;                     // it writes swap files (else it sends datagrams)
  start_as how = start_as::typed;
  int ignored = 0;  // the signal its start leaves ignored, sent just before `signal`
};

class ProgramEndSignals : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::string(tm_test::fresh_dir("end-signals-files"));
    std::ofstream out(*folder_ + kPicture, std::ios::binary);
    out << "P6\n" << kPictureSide << " " << kPictureSide << "\n255\n";
    std::string row(size_t(kPictureSide) * 3, '\0');
    for (size_t i = 0; i < row.size(); ++i) row[i] = char(i * 7 % 251);
    for (int y = 0; y < kPictureSide; ++y) out.write(row.data(), std::streamsize(row.size()));
    tm_test::write_file(*folder_ + "track.gpx", track_gpx());
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*folder_, ec);
    delete folder_;
    folder_ = nullptr;
  }

  // Runs one case; the expectations are checked here.
  void run(const end_case& c) {
    std::string what = std::string(c.program) + ", ";
    if (c.ignored) what += std::string(signal_name(c.ignored)) + " then ";
    what += signal_name(c.signal);
    if (c.how == start_as::nohup) what += ", under nohup";
    if (c.how == start_as::script_job) what += ", a script's background job";
    const std::string home = tm_test::fresh_dir("end-signals-home");
    const std::string temp = home + ".local/share/" + c.program + "/";
    tm_test::loopback_socket listener(false);
    ASSERT_NE(listener.port, 0);
    started_program p;
    ASSERT_NO_FATAL_FAILURE(start(c, listener.port, home, {}, p)) << what;
    ASSERT_NO_FATAL_FAILURE(wait_mid_run(c, temp, listener, p)) << what;

    if (c.ignored) {
      ASSERT_TRUE(p.send(c.ignored)) << what;
    }
    ASSERT_TRUE(p.send(c.signal)) << what;
    p.let_go();

    const tm_test::process_end end = p.wait_end();
    ASSERT_TRUE(end.ended) << what << ": the program did not end";
    EXPECT_TRUE(end.exited) << what << ": killed by signal " << end.signal << " instead of its exit";
    EXPECT_EQ(end.code, 0) << what;
    EXPECT_EQ(swap_files_of(temp, p.pid()), std::vector<std::string>{}) << what << ": swap files left";
  }

  // Starts the program of `c` as its user does, from the files' folder, with the home
  // folder `home`; `env` changes more of the environment.
  void start(const end_case& c, uint16_t port, const std::string& home, const std::vector<std::string>& env,
             started_program& p) {
    const std::string program = tm_test::program_folder() + c.program;
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is built beside the tests";
    std::vector<std::string> argv{program};
    for (std::string a : c.args) {
      const size_t at = a.find("<port>");
      if (at != std::string::npos) a.replace(at, 6, std::to_string(port));
      argv.push_back(a);
    }
    std::vector<std::string> vars{"HOME=" + home, "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY", "TARMELO_PICTURE",
                                  "SORBINEL_PICTURE", "QUELLIX_PICTURE", "LANG=C"};
    vars.insert(vars.end(), env.begin(), env.end());
    ASSERT_TRUE(p.start(c.how, argv, *folder_, vars, home + "job.pid"))
        << c.program << ": it did not start (nohup and sh must be on PATH)";
  }

  // Waits until the program is known to run (its swap files are there, or its first
  // datagram came) and holds it still there.
  void wait_mid_run(const end_case& c, const std::string& temp, tm_test::loopback_socket& listener,
                    started_program& p) {
    if (c.swaps) {
      ASSERT_TRUE(p.wait_while_working([&] { return !swap_files_of(temp, p.pid()).empty() || p.ended(); }))
          << c.program << ": no swap file came";
    } else {
      char datagram[512];
      plat::net_addr from;
      long got = 0;
      p.wait_while_working([&] {
        got = plat::net_recvfrom(listener.fd, datagram, sizeof datagram, &from, 0);
        return got > 0 || p.ended();
      });
      ASSERT_GT(got, 0) << c.program << ": no datagram came";
    }
    ASSERT_TRUE(p.hold()) << c.program << ": not held still: it ended by itself before it could be signalled, or"
                          << " it did not stop within " << kStepBoundMs << " ms";
    if (c.swaps) {
      ASSERT_FALSE(swap_files_of(temp, p.pid()).empty()) << c.program << ": its exit had begun";
    }
  }

  static std::string* folder_;
};

std::string* ProgramEndSignals::folder_ = nullptr;

TEST_F(ProgramEndSignals, EachSignalEndsTheMapProgramAsQuitDoes) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) run({"tarmelo", sig, {kPicture, "-maxmem", kMaxmem}, true});
}

TEST_F(ProgramEndSignals, TheImageViewerEndsAsClosingItsWindowDoes) {
  run({"sorbinel", SIGTERM, {kPicture, "-maxmem", kMaxmem}, true});
}

TEST_F(ProgramEndSignals, TheDiffusionProgramEndsAsQuitDoes) {
  run({"quellix", SIGTERM, {"-diffuse_127.0.0.1:<port>", "-play", "track.gpx"}, false});
}

// Started so as to outlive its terminal (nohup), or the Ctrl+C typed in it (a script's
// background job), a program ignores that signal: it ends by the session's end alone.
TEST_F(ProgramEndSignals, AnIgnoredSignalStaysIgnored) {
  const std::vector<std::string> map{kPicture, "-maxmem", kMaxmem};
  const std::vector<std::string> play{"-diffuse_127.0.0.1:<port>", "-play", "track.gpx"};
  const end_case cases[] = {
      {"tarmelo", SIGTERM, map, true, start_as::nohup, SIGHUP},
      {"quellix", SIGTERM, play, false, start_as::nohup, SIGHUP},
      {"tarmelo", SIGTERM, map, true, start_as::script_job, SIGINT},
      {"sorbinel", SIGTERM, map, true, start_as::script_job, SIGINT},
      {"quellix", SIGTERM, play, false, start_as::script_job, SIGINT},
  };
  for (const end_case& c : cases) run(c);
}

// What the user of nohup sees: the map program, its terminal gone mid-run, runs on to
// its headless end and leaves the picture of its window.
TEST_F(ProgramEndSignals, UnderNohupTheMapProgramRunsOnAfterSIGHUPAndLeavesItsPicture) {
  const end_case c{"tarmelo", SIGHUP, {kPicture, "-maxmem", kMaxmem}, true, start_as::nohup};
  const std::string home = tm_test::fresh_dir("end-signals-home");
  const std::string temp = home + ".local/share/tarmelo/";
  const std::string picture = home + "picture.png";
  tm_test::loopback_socket listener(false);
  started_program p;
  ASSERT_NO_FATAL_FAILURE(start(c, listener.port, home, {"TARMELO_PICTURE=" + picture}, p));
  ASSERT_NO_FATAL_FAILURE(wait_mid_run(c, temp, listener, p));
  ASSERT_TRUE(p.send(SIGHUP));
  p.let_go();

  const tm_test::process_end end = p.wait_end();
  ASSERT_TRUE(end.ended) << "the program did not end";
  EXPECT_TRUE(end.exited) << "killed by signal " << end.signal;
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(swap_files_of(temp, p.pid()), std::vector<std::string>{}) << "swap files left";
  std::ifstream in(picture, std::ios::binary);
  char head[24] = {};
  in.read(head, sizeof head);
  ASSERT_EQ(in.gcount(), std::streamsize(sizeof head)) << "no picture at " << picture << ": the run was cut short";
  EXPECT_EQ(std::string(head, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(std::string(head + 12, 4), "IHDR");
  const auto be32 = [&](int at) {
    return (uint32_t(uint8_t(head[at])) << 24) | (uint32_t(uint8_t(head[at + 1])) << 16) |
           (uint32_t(uint8_t(head[at + 2])) << 8) | uint32_t(uint8_t(head[at + 3]));
  };
  EXPECT_GT(be32(16), 0u) << "the picture's width";
  EXPECT_GT(be32(20), 0u) << "the picture's height";
}

}  // namespace
