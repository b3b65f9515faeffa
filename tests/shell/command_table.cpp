// The map program's per-slot action table, driven through the real dispatcher: every
// slot of the program reaches its own routine (with its text, on the user-interface
// thread or a worker as the table says, after the progress window for the long tasks),
// and every slot, with the routines of this build, ends its task so that the
// dispatcher comes back to rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/object.h"
#include "platform/sys/thread.h"
#include "platform/ui/ui.h"
#include "shell/command_table.h"
#include "shell/framework/dispatcher.h"
#include "shell/framework/progress.h"
#include "shell/framework/winutil.h"
#include "tests/core/config_fixture.h"
#include "tests/support/harness.h"

namespace {

// One record per recorder call, made by note(); the tests read these records back to see which
// slot ran, with what text and on which thread.
struct Reached {
  int slot;
  std::string text;
  bool on_ui_thread;
  bool progress_window;  // the progress window existed when the routine ran
};

// Guards both vectors below. Worker routines write g_reached from their own threads, while
// frame_proc and the test body use them on the user-interface thread.
std::mutex g_lock;
std::vector<Reached> g_reached;
std::vector<int> g_arrivals;  // slots as their messages reached the frame

// Takes a snapshot at the moment the routine runs. A null task text is stored as "", so a slot
// posted without text compares equal to an empty string.
void note(int slot) {
  const char* text = current_task_text();
  Reached r{slot, text ? text : "", plat::on_ui_thread(), progress_window() != nullptr};
  std::lock_guard<std::mutex> g(g_lock);
  g_reached.push_back(r);
}

template <int Slot> void ui_recorder() { note(Slot); }
// Ends its own task with task_end. Without that call the slot would stay running, and
// expect_at_rest would fail after every worker slot.
template <int Slot> void worker_recorder(void*) {
  note(Slot);
  task_end();
}

// Records the slot (wp) before handing the message to the dispatcher. Because of this, arrivals_of
// also counts messages for slots that have no routine, such as the task ends counted on slot 1.
plat::LResult frame_proc(plat::Wnd wnd, uint32_t msg, plat::WParam wp, plat::LParam lp) {
  if (msg == kCommandMessage) {
    {
      std::lock_guard<std::mutex> g(g_lock);
      g_arrivals.push_back(int(wp));
    }
    task_dispatch_message(wp, lp);
    return 0;
  }
  return plat::def_window_proc(wnd, msg, wp, lp);
}

class CommandTable : public tm_test::ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    session_ = std::make_unique<tm_test::UiSession>();
    {
      std::lock_guard<std::mutex> g(g_lock);
      g_reached.clear();
      g_arrivals.clear();
    }
    task_slots_init();
    dispatcher_hooks_reset();
    winutil_state_reset();
    progress_state_reset();
    main_command_table_reset();
    // Has the dispatcher run commands through the table's run_command. SlotsOutsideTheTable… also
    // calls run_command directly.
    set_run_command(run_command);
    plat::WndClass cls;
    cls.proc = frame_proc;
    cls.name = "CommandTableFrame";
    plat::register_class(cls);
    frame_ = plat::create_window(0, "CommandTableFrame", "frame", plat::WS_OVERLAPPEDWINDOW, 0, 0,
                                 400, 300, nullptr, 0);
    // The command target points at the frame window just created, so posted commands come back
    // through frame_proc.
    set_command_target(&target_, frame_);
  }

  void TearDown() override {
    session_.reset();
    // Waits up to 10000 for worker threads before the resets below. A worker still running would
    // otherwise use slot or progress state while it is being cleared.
    plat::join_threads(10000);
    task_slots_init();
    dispatcher_hooks_reset();
    winutil_state_reset();
    progress_state_reset();
    main_command_table_reset();
    ConfigFixture::TearDown();
  }

  // Puts a recorder in every slot that has a routine of the program.
  template <int... S> static void install_recorders(std::integer_sequence<int, S...>) {
    // The fold runs once for each slot S. A CMD_UI slot gets ui_recorder<S> and a CMD_WORKER slot
    // gets worker_recorder<S>; every other slot keeps its entry. For example, slot 14 (CMD_WORKER)
    // gets worker_recorder<14>.
    command_entry* t = main_command_table();
    ((t[S].where == CMD_UI ? (void)(t[S].ui = ui_recorder<S>)
                           : t[S].where == CMD_WORKER ? (void)(t[S].worker = worker_recorder<S>)
                                                      : (void)0),
     ...);
  }

  // At rest means no slot is running and every slot's state is back to 0.
  static void expect_at_rest() {
    EXPECT_EQ(task_running_slot(), 0);
    for (int s = 0; s < kCommandSlots; ++s) EXPECT_EQ(task_slot_state(s), 0) << "slot " << s;
  }

  static int arrivals_of(int slot) {
    std::lock_guard<std::mutex> g(g_lock);
    int n = 0;
    for (int s : g_arrivals) n += s == slot;
    return n;
  }

  std::unique_ptr<tm_test::UiSession> session_;
  obj_t target_{};
  plat::Wnd frame_ = nullptr;
};

TEST_F(CommandTable, EachSlotHasTheRoutineAndPlaceOfTheProgram) {
  struct Row {
    command_where where;
    bool progress;
    const char* routine;
  };
  // Each slot with a routine of the program maps to its place, its progress flag and its routine
  // name. Slots listed in framework must be CMD_FRAMEWORK, and all remaining slots must be
  // CMD_NOTHING without progress.
  const std::map<int, Row> program = {
      {10, {CMD_UI, false, "navig_display_step"}},
      {12, {CMD_WORKER, true, "task_set_display_system"}},
      {13, {CMD_WORKER, true, "task_gps_download"}},
      {14, {CMD_WORKER, true, "cmd_load"}},
      {15, {CMD_UI, true, "run_export_command"}},
      {16, {CMD_UI, false, "wms_image_command"}},
      {18, {CMD_WORKER, true, "task_gps_probe"}},
      {19, {CMD_UI, false, "cmd_zoom_to_loaded"}},
      {20, {CMD_WORKER, false, "graphspace_reload_files"}},
      {21, {CMD_UI, false, "mapwin_toggle_layer_text"}},
  };
  const int framework[] = {0, 1, 2, 4, 5, 6, 7, 8};
  const command_entry* t = main_command_table();
  for (int s = 0; s < kCommandSlots; ++s) {
    SCOPED_TRACE(s);
    auto it = program.find(s);
    if (it != program.end()) {
      EXPECT_EQ(t[s].where, it->second.where);
      EXPECT_EQ(t[s].progress, it->second.progress);
      EXPECT_STREQ(t[s].routine, it->second.routine);
      if (t[s].where == CMD_UI) {
        EXPECT_NE(t[s].ui, nullptr);
      }
      if (t[s].where == CMD_WORKER) {
        EXPECT_NE(t[s].worker, nullptr);
      }
    } else {
      const bool own = std::find(std::begin(framework), std::end(framework), s) != std::end(framework);
      EXPECT_EQ(t[s].where, own ? CMD_FRAMEWORK : CMD_NOTHING);
      EXPECT_FALSE(t[s].progress);
    }
  }
}

TEST_F(CommandTable, EverySlotReachesItsRoutineWithItsTextOnItsThread) {
  install_recorders(std::make_integer_sequence<int, kCommandSlots>());
  const command_entry* t = main_command_table();
  for (int s = 3; s < kCommandSlots; ++s) {
    if (t[s].where != CMD_UI && t[s].where != CMD_WORKER) continue;
    SCOPED_TRACE(s);
    {
      std::lock_guard<std::mutex> g(g_lock);
      g_reached.clear();
    }
    const std::string text = "text of " + std::to_string(s);
    // post_command returns 1 when the command was posted.
    ASSERT_EQ(post_command(s, 0, text.c_str()), 1);
    tm_test::run_until_idle();
    std::vector<Reached> seen;
    {
      std::lock_guard<std::mutex> g(g_lock);
      seen = g_reached;
    }
    // Exactly one record: each post reaches its routine once, and never reaches another slot's
    // routine.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].slot, s);
    EXPECT_EQ(seen[0].text, text);
    EXPECT_EQ(seen[0].on_ui_thread, t[s].where == CMD_UI);
    // Long tasks make the progress window first; the end of the task closes it.
    EXPECT_EQ(seen[0].progress_window, t[s].progress);
    EXPECT_EQ(progress_window(), nullptr);
    expect_at_rest();
  }
}

TEST_F(CommandTable, EverySlotEndsItsTaskWithTheRoutinesOfThisBuild) {
  for (int s = 3; s < kCommandSlots; ++s) {
    if (main_command_table()[s].where == CMD_FRAMEWORK) continue;
    SCOPED_TRACE(s);
    // g_arrivals is not cleared between iterations, so the ends of this slot are measured as the
    // growth of slot 1's count.
    const int ends_before = arrivals_of(1);
    ASSERT_EQ(post_command(s, 0, "0/no/such/file"), 1);
    tm_test::run_until_idle();
    // The command's end, then the end of the background task that follows it.
    EXPECT_EQ(arrivals_of(1) - ends_before, 2);
    expect_at_rest();
    // No worker thread started by the command is still alive once it has ended.
    EXPECT_EQ(plat::live_threads(), 0);
  }
}

TEST_F(CommandTable, SlotsOutsideTheTableOrOfTheDispatcherDoNothing) {
  install_recorders(std::make_integer_sequence<int, kCommandSlots>());
  // Calls run_command directly rather than posting. The values are out of range (-1,
  // kCommandSlots, 1000) or framework slots; none may reach a recorder or leave a task running.
  for (int s : {-1, 0, 1, 2, 4, 5, 6, 7, 8, kCommandSlots, 1000}) run_command(s);
  EXPECT_EQ(task_running_slot(), 0);
  std::lock_guard<std::mutex> g(g_lock);
  EXPECT_TRUE(g_reached.empty());
}

TEST_F(CommandTable, QueuedLoadsRunOneAfterAnotherInTheirOrder) {
  install_recorders(std::make_integer_sequence<int, kCommandSlots>());
  // Three loads posted at once: each text gets its own run of slot 14.
  for (const char* path : {"1/a.png", "1/b.gpx", "1/c.kml"}) post_command(14, 0, path);
  tm_test::run_until_idle();
  std::vector<std::string> texts;
  {
    std::lock_guard<std::mutex> g(g_lock);
    for (const Reached& r : g_reached) texts.push_back(std::to_string(r.slot) + ":" + r.text);
  }
  // Each text runs once in post order, so no load is lost or merged while another one is still
  // running.
  EXPECT_EQ(texts, (std::vector<std::string>{"14:1/a.png", "14:1/b.gpx", "14:1/c.kml"}));
  expect_at_rest();
}

}  // namespace
