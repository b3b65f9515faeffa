// Entry point of every test program: builds the private sandbox folders, points HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR at them, runs the tests and removes the
// sandbox again. A test that leaves the window system with a user-interface thread
// fails (NoUiThreadLeft below).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/paths.h"
#include "platform/sys/sysinfo.h"
#include "platform/ui/queue.h"
#include "tests/support/test_env.h"

namespace tm_test {
namespace {
std::string g_sandbox;
std::atomic<int> g_fresh_counter{0};
}  // namespace

const std::string& sandbox_dir() { return g_sandbox; }

std::string fresh_dir(const char* name) {
  std::string dir = g_sandbox + name + "-" + std::to_string(++g_fresh_counter) + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return path;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string maxmem_above_held(int margin_mb) {
  const double held = plat::get_memory_status().process_committed;
  const long megabytes = long(held / 1048576.0 + 0.5) + margin_mb;
  if (megabytes > 1500) return "";
  return std::to_string(megabytes);
}

void forget_saved_tables() {
  const char* dir = get_user_app_dir();
  if (!dir || !*dir) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".sot") std::filesystem::remove(entry.path(), ec);
}

}  // namespace tm_test

namespace {

// A test that leaves the window system with a user-interface thread fails: the next
// test's workers would hand their questions to that thread, which no longer serves
// them (or, once it has ended, to whichever new thread is given its id). The window
// system is reset so that the next test starts without one.
class NoUiThreadLeft : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (!plat::has_ui_thread()) return;
    ADD_FAILURE() << "the test left the window system with a user-interface thread: a test that"
                     " makes windows or asks questions opens a UiSession, or ends with plat::ui_reset";
    plat::ui_reset();
  }
};

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string base = fs::temp_directory_path().string() + "/tmtest-XXXXXX";
  if (!mkdtemp(base.data())) return 2;
  tm_test::g_sandbox = base + "/";
  for (const char* sub : {"home", "config", "data", "tmp"}) fs::create_directories(base + "/" + sub);
  setenv("HOME", (base + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
  setenv("TMPDIR", (base + "/tmp").c_str(), 1);

  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new NoUiThreadLeft);
  // CTest names the exit code it counts as a skip (tests/cmake/suite_tests.cmake): a run
  // whose cases all passed but one or more skipped ends with it, so that the skip shows in
  // CTest's report (the reason is in the output). Read once, so that the programs a test
  // starts do not see it.
  const char* skip_code_text = std::getenv("TM_SKIP_EXIT_CODE");
  const int skip_code = skip_code_text ? std::atoi(skip_code_text) : 0;
  unsetenv("TM_SKIP_EXIT_CODE");
  int rc = RUN_ALL_TESTS();
  if (rc == 0 && skip_code > 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) rc = skip_code;
  std::error_code ec;
  fs::remove_all(base, ec);
  return rc;
}
