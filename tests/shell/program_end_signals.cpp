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
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
// Real-time bounds: a sanitized program reads the picture in some seconds.
constexpr int kSwapBoundMs = 120000;
constexpr int kEndBoundMs = 60000;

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

struct end_case {
  const char* program;
  int signal;
  std::vector<std::string> args;  // after the program's name; "<port>" stands for the test's UDP port
  bool swaps;                     // it writes swap files (else it sends datagrams)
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
    const std::string what = std::string(c.program) + ", " + signal_name(c.signal);
    const std::string program = tm_test::program_folder() + c.program;
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is built beside the tests";
    tm_test::loopback_socket listener(false);
    ASSERT_NE(listener.port, 0);
    std::vector<std::string> argv{program};
    for (std::string a : c.args) {
      const size_t at = a.find("<port>");
      if (at != std::string::npos) a.replace(at, 6, std::to_string(listener.port));
      argv.push_back(a);
    }
    const std::string home = tm_test::fresh_dir("end-signals-home");
    const std::string temp = home + ".local/share/" + c.program + "/";
    tm_test::program_process p;
    ASSERT_TRUE(p.start(argv, *folder_,
                        {"HOME=" + home, "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY", "TARMELO_PICTURE",
                         "SORBINEL_PICTURE", "QUELLIX_PICTURE", "LANG=C"}))
        << what;

    if (c.swaps) {
      ASSERT_TRUE(wait_until(
          [&] { return !swap_files_of(temp, p.pid()).empty() || p.wait_end(0).ended; }, kSwapBoundMs))
          << what << ": no swap file came";
    } else {
      char datagram[512];
      plat::net_addr from;
      ASSERT_GT(plat::net_recvfrom(listener.fd, datagram, sizeof datagram, &from, kSwapBoundMs), 0)
          << what << ": no datagram came";
    }
    ASSERT_TRUE(p.hold()) << what << ": the program ended by itself before it could be signalled";
    if (c.swaps) {
      ASSERT_FALSE(swap_files_of(temp, p.pid()).empty()) << what << ": its exit had begun";
    }
    ASSERT_TRUE(p.send(c.signal)) << what;
    p.let_go();

    const tm_test::process_end end = p.wait_end(kEndBoundMs);
    ASSERT_TRUE(end.ended) << what << ": the program did not end";
    EXPECT_TRUE(end.exited) << what << ": killed by signal " << end.signal << " instead of its exit";
    EXPECT_EQ(end.code, 0) << what;
    EXPECT_EQ(swap_files_of(temp, p.pid()), std::vector<std::string>{}) << what << ": swap files left";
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

}  // namespace
