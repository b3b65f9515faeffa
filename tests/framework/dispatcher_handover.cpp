// What a worker task makes reaches the other threads through the end of the task: while
// the task runs, a walk from another thread misses the objects of a hand-over class it
// made; when the end of the task arrives on the user-interface thread, every thread
// finds them. The same on a thread of its own and, under "MONOTHREAD", inside the
// dispatcher, where nothing waits for itself.
#include "tests/framework/dispatcher_fixture.h"

#include <atomic>
#include <thread>

using namespace dispatch_test;

namespace {

constexpr int kMadeClass = 150;

std::atomic<int> g_made_id{0};
std::atomic<int> g_seen_while_running{-1};
std::atomic<int> g_seen_at_the_end{-1};

// How many objects of the class a thread that is neither the task nor the caller finds.
int seen_by_another_thread() {
  int seen = 0;
  std::thread([&seen] {
    for (obj_t* o = nullptr; obj_class_next(kMadeClass, &o);) ++seen;
  }).join();
  return seen;
}

void making_task(void*) {
  obj_t* made = nullptr;
  obj_new_registered(kMadeClass, &made);
  g_made_id.store(made ? made->id : 0);
  g_seen_while_running.store(seen_by_another_thread());
  task_end();
}

class DispatcherHandOver : public DispatcherFixture {
 protected:
  void SetUp() override {
    DispatcherFixture::SetUp();
    obj_register_class(kMadeClass, int(sizeof(obj_t)) + 8, nullptr);
    obj_set_hand_over_class(kMadeClass);
    g_made_id.store(0);
    g_seen_while_running.store(-1);
    g_seen_at_the_end.store(-1);
    dispatcher_hooks& h = get_dispatcher_hooks();
    h.run_command = [](int slot) {
      if (slot == 14) task_start(slot, making_task);
    };
    // Called as each command arrives, before it is handled: the end of the task (slot 1)
    // is the moment the user-interface thread learns that the task is over.
    h.main_set_status_text = [](const char*) {
      std::lock_guard<std::mutex> guard(R().lock);
      if (!R().arrivals.empty() && R().arrivals.back() == 1 && g_seen_at_the_end.load() < 0)
        g_seen_at_the_end.store(seen_by_another_thread());
    };
  }
  void TearDown() override {
    obj_t* made = nullptr;
    if (obj_find_in_class(kMadeClass, g_made_id.load(), &made)) free_obj(&made);
    DispatcherFixture::TearDown();
  }

  void expect_hand_over_at_the_end() {
    open_frame();
    post_load_command("/made", 1);
    ASSERT_TRUE(tm_test::run_until_idle());
    EXPECT_NE(g_made_id.load(), 0);
    EXPECT_EQ(g_seen_while_running.load(), 0);
    EXPECT_EQ(g_seen_at_the_end.load(), 1);
    EXPECT_NE(obj_find_in_class(kMadeClass, g_made_id.load(), nullptr), nullptr);
    expect_at_rest();
  }
};

TEST_F(DispatcherHandOver, ATasksObjectsReachTheOtherThreadsWithItsEnd) { expect_hand_over_at_the_end(); }

TEST_F(DispatcherHandOver, UnderMonothreadTheCallersThreadHoldsThemAndHandsThemOver) {
  reload("MONOTHREAD\n");
  expect_hand_over_at_the_end();
}

}  // namespace
