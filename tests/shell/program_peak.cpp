// The peak resident size of a program a test starts (tests/support/program_process.h)
// is the program's own, whatever the test program held before: Linux starts a new
// process's peak at the peak of the memory it was created from, so a program spawned
// straight from a test program that earlier tests had made large reported 500 to 900 MB
// and failed the bound of a test that passed alone.
//
// And the process a test is handed is already the program: a test that holds it, counts
// the copies of the program or signals it at once must not find the launcher's own copy
// between its fork and the program's start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "tests/support/program_process.h"
#include "tests/support/run_tool.h"

namespace {

constexpr size_t kHeldBytes = size_t(384) << 20;
constexpr long kSmallProgramKb = 64 * 1024;

TEST(ProgramPeak, IsTheProgramsOwnWhateverTheTestProgramHeldBefore) {
  const std::string program = tm_test::on_path("true");
  ASSERT_FALSE(program.empty());
  // The test program's peak goes past the bound: pages touched, then given back.
  void* block = mmap(nullptr, kHeldBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  for (size_t at = 0; at < kHeldBytes; at += 4096) static_cast<volatile char*>(block)[at] = 1;
  munmap(block, kHeldBytes);

  tm_test::program_process p;
  ASSERT_TRUE(p.start({program}, ""));
  const tm_test::process_end end = p.wait_end(30000);
  ASSERT_TRUE(end.ended);
  EXPECT_TRUE(end.exited && end.code == 0) << "code " << end.code << ", signal " << end.signal;
  EXPECT_GT(end.peak_kb, 0);
  EXPECT_LT(end.peak_kb, kSmallProgramKb) << "the program's peak counts the test program's";
  EXPECT_GE(end.written, 0);
}

TEST(ProgramPeak, TheProcessHandedOverIsAlreadyTheProgram) {
  const std::string program = tm_test::on_path("sleep");
  ASSERT_FALSE(program.empty());
  char resolved[4096];
  ASSERT_NE(realpath(program.c_str(), resolved), nullptr);
  // The launcher handed the id over before the exec in one start out of twenty or so:
  // a hundred starts show it.
  for (int start = 0; start < 100; ++start) {
    tm_test::program_process p;
    ASSERT_TRUE(p.start({program, "30"}, ""));
    ASSERT_TRUE(p.hold());
    char exe[4096];
    const ssize_t n = readlink(("/proc/" + std::to_string(p.pid()) + "/exe").c_str(), exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(exe, size_t(n)), std::string(resolved)) << "start " << start;
  }
}

}  // namespace
