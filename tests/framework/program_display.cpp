// The end of a program whose display went away (shell/framework/program_display.h): the
// line on standard error names the program and the display, and the program's exit runs
// with the lost display's status; while its exit already runs, only the line is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/line_store.h"
#include "shell/framework/program_display.h"

namespace {

std::vector<int> g_exits;

void record_exit(int code) { g_exits.push_back(code); }

struct closing_reset {
  ~closing_reset() { app_set_closing(0); }
};

TEST(ProgramDisplayLost, SaysWhichDisplayAndRunsTheExitWithItsStatus) {
  closing_reset reset;
  g_exits.clear();
  program_end_on_display_lost("Prog", record_exit);
  testing::internal::CaptureStderr();
  program_display_lost(":7");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "Prog: X connection to :7 lost\n");
  EXPECT_EQ(g_exits, std::vector<int>{kDisplayLostExitCode});
  EXPECT_NE(kDisplayLostExitCode, 0);
}

TEST(ProgramDisplayLost, AnExitAlreadyRunningGoesOnAlone) {
  closing_reset reset;
  g_exits.clear();
  program_end_on_display_lost("Prog", record_exit);
  app_set_closing(1);
  testing::internal::CaptureStderr();
  program_display_lost(":7");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Prog: X connection to :7 lost\n");
  EXPECT_TRUE(g_exits.empty()) << "the exit ran a second time";
}

}  // namespace
