// The core's command hooks: the lower layers post commands through them, and until the
// dispatcher fills them every call is harmless.
#include "core/command_hooks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Holds what the filled hooks received; the -1 defaults tell a field no hook touched from one that
// was given zero.
struct posted {
  int slot = -1;
  int64_t delay = -1;
  std::string text;
  int ends = 0;
};
// Global so that the captureless lambdas put into the hooks can write to it.
posted g_seen;

class CommandHooks : public ::testing::Test {
 protected:
  // Both the record and the hook table are reset, so each test starts with every slot empty;
  // TearDown empties the table again so no lambda outlives its test.
  void SetUp() override { g_seen = posted{}; get_command_hooks() = command_hooks{}; }
  void TearDown() override { get_command_hooks() = command_hooks{}; }
};

// With every slot empty, a post returns 0, the current task text is null, and the other calls must
// simply return.
TEST_F(CommandHooks, EmptySlotsDropPostsAndEndNothing) {
  EXPECT_EQ(core_post_command(20, 1000, "1/tmp/a.gpx"), 0);
  core_post_load_command("/tmp/a.gpx", 1);
  EXPECT_EQ(core_current_task_text(), nullptr);
  core_task_end();
  core_progress_file_position("Reading");
  core_progress_image("Rotation ", 1, 2);
}

TEST_F(CommandHooks, FilledSlotsReceiveTheCallsAsGiven) {
  command_hooks& h = get_command_hooks();
  h.post_command = [](int slot, int64_t delay, const char* text) {
    g_seen.slot = slot;
    g_seen.delay = delay;
    g_seen.text = text ? text : "";
    return 1;
  };
  // The fit flag becomes a "+" or "-" suffix, so "/data/relief.png" with 0 is seen as
  // "/data/relief.png-".
  h.post_load_command = [](const char* path, int fit) { g_seen.text = std::string(path) + (fit ? "+" : "-"); };
  h.current_task_text = [] { return "12 3 1"; };
  h.task_end = [] { ++g_seen.ends; };
  h.progress_file_position = [](const char* text) { g_seen.text = std::string("progress ") + text; };
  h.progress_image = [](const char* text, int64_t done, int64_t total) {
    g_seen.text = std::string("image ") + text + std::to_string(done) + "/" + std::to_string(total);
  };

  EXPECT_EQ(core_post_command(21, 0, "4 7 1"), 1);
  EXPECT_EQ(g_seen.slot, 21);
  EXPECT_EQ(g_seen.delay, 0);
  EXPECT_EQ(g_seen.text, "4 7 1");
  core_post_load_command("/data/relief.png", 0);
  EXPECT_EQ(g_seen.text, "/data/relief.png-");
  EXPECT_STREQ(core_current_task_text(), "12 3 1");
  core_task_end();
  EXPECT_EQ(g_seen.ends, 1);
  core_progress_file_position("GeoNames");
  EXPECT_EQ(g_seen.text, "progress GeoNames");
  core_progress_image("Rotation 5/8 ", 5, 8);
  EXPECT_EQ(g_seen.text, "image Rotation 5/8 5/8");
}

}  // namespace
