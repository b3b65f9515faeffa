// The hand-over of objects between threads: what a task (a thread inside an obj_hold)
// makes of a hand-over class stays out of the other threads' walks and finds until it
// hands it over, is lent to a thread that serves its call, and a published object that
// the task frees is freed only once no other thread reads under the model lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/memory.h"
#include "core/obj_layout.h"
#include "core/object.h"
#include "tests/support/object_env.h"
#include "tests/support/task_thread.h"
#include "tests/support/wait.h"

namespace {

// A built-in test class: an owned name, a value and a word written last, once the
// record is complete.
constexpr int kMadeClass = 150;
constexpr int kPlainClass = 151;  // the same record, not a hand-over class
constexpr int32_t kComplete = 0x600D;
constexpr attr_desc kMadeAttrs[] = {{"id", AT_ID},        {"type", AT_INT},  {"name", AT_STRING},
                                {"value", AT_INT},    {"complete", AT_INT}};
const objdesc kMadeDesc = {"made", 5, kMadeAttrs};

#pragma pack(push, 1)
struct made_t : obj_t {
  char* name;
  int32_t value;
  int32_t complete;
};
#pragma pack(pop)
static_assert(sizeof(made_t) == attr_layout_size(kMadeAttrs, 5));

void made_free(obj_t* o) { free_mem(&static_cast<made_t*>(o)->name); }

// A new listed object of the class; filled only when asked.
made_t* make(int cls, const char* name, bool fill) {
  made_t* m = nullptr;
  obj_new_registered(cls, &m);
  if (fill) {
    str_set(name, &m->name);
    m->value = 7;
    m->complete = kComplete;
  }
  return m;
}

void fill(made_t* m, const char* name) {
  str_set(name, &m->name);
  m->value = 7;
  m->complete = kComplete;
}

// What a walk of the class from this thread meets, each checked whole.
struct walk_result {
  std::vector<made_t*> seen;
  bool all_complete = true;
};
walk_result walk(int cls) {
  walk_result r;
  for (obj_t* o = nullptr; obj_class_next(cls, &o);) {
    auto* m = static_cast<made_t*>(o);
    r.seen.push_back(m);
    r.all_complete = r.all_complete && m->complete == kComplete && m->name && m->value == 7;
  }
  return r;
}

using tm_test::task_thread;

class ObjectHandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    tm_test::reset_object_store();
    for (int cls : {kMadeClass, kPlainClass}) {
      obj_register_class(cls, int(sizeof(made_t)), &kMadeDesc);
      obj_set_free_callback(cls, made_free);
    }
    obj_set_hand_over_class(kMadeClass);
  }
  void TearDown() override {
    set_gblerr(0);
    for (int cls : {kMadeClass, kPlainClass})
      for (obj_t* o = nullptr; obj_class_next(cls, &o) && o; o = nullptr) free_obj(&o);
  }
};

// ---- Objects a task makes ---------------------------------------------------------------------

TEST_F(ObjectHandOver, AnotherThreadMeetsATasksObjectOnlyOnceHandedOverAndWhole) {
  made_t* published = make(kMadeClass, "before", true);
  task_thread task;
  made_t* half = nullptr;
  task.run([&] { half = make(kMadeClass, "", false); });

  // Entered in its class list, not yet filled: the other threads pass over it.
  walk_result r = walk(kMadeClass);
  EXPECT_EQ(r.seen, std::vector<made_t*>{published});
  EXPECT_TRUE(r.all_complete);
  EXPECT_EQ(obj_find_in_class(kMadeClass, half->id, nullptr), nullptr);
  EXPECT_EQ(obj_find_any_class(half->id, nullptr), nullptr);
  EXPECT_EQ(obj_class_count(kMadeClass, nullptr), 1);

  // The task itself finds it, filled or not.
  walk_result own;
  task.run([&] {
    own = walk(kMadeClass);
    fill(half, "made by the task");
  });
  EXPECT_EQ(own.seen.size(), 2u);
  EXPECT_EQ(walk(kMadeClass).seen.size(), 1u);

  task.run([] { obj_hand_over(); });
  r = walk(kMadeClass);
  ASSERT_EQ(r.seen.size(), 2u);
  EXPECT_TRUE(r.all_complete);
  EXPECT_EQ(r.seen[1], half);
  EXPECT_STREQ(half->name, "made by the task");
  EXPECT_EQ(obj_find_in_class(kMadeClass, half->id, nullptr), half);
  EXPECT_EQ(obj_class_count(kMadeClass, nullptr), 2);
}

TEST_F(ObjectHandOver, OnlyTheHandOverClassesAreHeld) {
  task_thread task;
  made_t* plain = nullptr;
  task.run([&] { plain = make(kPlainClass, "plain", true); });
  EXPECT_EQ(walk(kPlainClass).seen, std::vector<made_t*>{plain});
  EXPECT_EQ(obj_find_in_class(kPlainClass, plain->id, nullptr), plain);
}

TEST_F(ObjectHandOver, WhatATaskMakesAfterItsHandOverIsHeldUntilTheNextOrItsEnd) {
  made_t* first = nullptr;
  made_t* second = nullptr;
  {
    task_thread task;
    task.run([&] {
      first = make(kMadeClass, "first", true);
      obj_hand_over();
      second = make(kMadeClass, "second", true);
    });
    EXPECT_EQ(walk(kMadeClass).seen, std::vector<made_t*>{first});
  }  // the task's thread ends: its outermost hold hands over
  EXPECT_EQ(walk(kMadeClass).seen, (std::vector<made_t*>{first, second}));
}

TEST_F(ObjectHandOver, ScopesNestAndOnlyTheOutermostHandsOver) {
  // Under MONOTHREAD the task runs on the caller's thread, which sees its own objects
  // throughout and waits for nothing.
  made_t* inner = nullptr;
  std::vector<made_t*> seen_by_other;
  auto other_walk = [&] { std::thread([&] { seen_by_other = walk(kMadeClass).seen; }).join(); };
  {
    obj_hold outer;
    {
      obj_hold nested;
      inner = make(kMadeClass, "inner", true);
    }
    EXPECT_EQ(walk(kMadeClass).seen, std::vector<made_t*>{inner});
    other_walk();
    EXPECT_TRUE(seen_by_other.empty());
    obj_t* o = inner;
    free_obj(&o);  // its own held object: freed at once
    inner = make(kMadeClass, "again", true);
  }
  other_walk();
  EXPECT_EQ(seen_by_other, std::vector<made_t*>{inner});
}

TEST_F(ObjectHandOver, AThreadServingTheTasksCallIsLentItsObjects) {
  task_thread task;
  made_t* held = nullptr;
  uint32_t holder = 0;
  task.run([&] {
    held = make(kMadeClass, "held", true);
    holder = obj_holder_id();
  });
  ASSERT_NE(holder, 0u);
  EXPECT_EQ(obj_holder_id(), 0u);  // this thread holds nothing
  {
    obj_lend lend(holder);
    EXPECT_EQ(walk(kMadeClass).seen, std::vector<made_t*>{held});
    EXPECT_EQ(obj_find_in_class(kMadeClass, held->id, nullptr), held);
    EXPECT_EQ(obj_class_count(kMadeClass, nullptr), 1);
  }
  EXPECT_TRUE(walk(kMadeClass).seen.empty());
  {
    obj_lend wrong(holder + 1);
    EXPECT_TRUE(walk(kMadeClass).seen.empty());
  }
}

// ---- Objects a task frees --------------------------------------------------------------------

// The walk holds a published object as its cursor and reads it while the task frees it:
// the free waits for the model lock, so the walk reads the whole record and goes on from
// it to the next one.
TEST_F(ObjectHandOver, AWalkUnderTheModelLockSurvivesTheTaskFreeingItsCursor) {
  made_t* a = make(kMadeClass, "first object", true);
  made_t* b = make(kMadeClass, "second object", true);
  task_thread task;
  std::atomic<bool> freeing{false};
  {
    obj_model_lock lock(obj_model_mutex());
    obj_t* cursor = nullptr;
    ASSERT_EQ(obj_class_next(kMadeClass, &cursor), a);
    task.start([&] {
      freeing.store(true);
      obj_t* o = a;
      free_obj(&o);
    });
    ASSERT_TRUE(tm_test::wait_for([&] { return freeing.load(); }));
    for (int i = 0; i < 2000 && !task.done(); ++i) std::this_thread::yield();
    EXPECT_FALSE(task.done());  // waits for the lock this walk holds
    EXPECT_STREQ(static_cast<made_t*>(cursor)->name, "first object");
    EXPECT_EQ(obj_class_next(kMadeClass, &cursor), b);
  }
  ASSERT_TRUE(task.finished());
  EXPECT_EQ(walk(kMadeClass).seen, std::vector<made_t*>{b});
}

// What the task holds nobody else can reach: it is freed without the model lock, and a
// thread that holds that lock makes the task wait for nothing.
TEST_F(ObjectHandOver, ATaskFreesWhatItHoldsWithoutWaitingForTheModelLock) {
  task_thread task;
  obj_model_lock lock(obj_model_mutex());
  task.start([] {
    obj_t* o = make(kMadeClass, "short-lived", true);
    free_obj(&o);
  });
  EXPECT_TRUE(task.finished());
  EXPECT_TRUE(walk(kMadeClass).seen.empty());
}

// Many objects freed by the task while another thread walks them again and again, each
// walk under the model lock, reading every name: nothing read is ever freed under it.
TEST_F(ObjectHandOver, RepeatedWalksUnderTheModelLockMeetOnlyWholeObjects) {
  constexpr int kObjects = 200;
  std::vector<made_t*> made;
  for (int i = 0; i < kObjects; ++i) made.push_back(make(kMadeClass, "a name long enough to be read", true));
  task_thread task;
  task.start([&] {
    for (made_t* m : made) {
      obj_t* o = m;
      free_obj(&o);
      made_t* fresh = make(kMadeClass, "", false);  // held: never met half made
      fill(fresh, "a name long enough to be read");
      obj_t* f = fresh;
      free_obj(&f);
    }
  });
  const size_t length = std::strlen("a name long enough to be read");
  while (!task.done()) {
    {
      obj_model_lock lock(obj_model_mutex());
      for (obj_t* o = nullptr; obj_class_next(kMadeClass, &o);) {
        const auto* m = static_cast<const made_t*>(o);
        ASSERT_EQ(m->complete, kComplete);
        ASSERT_EQ(std::strlen(m->name), length);
      }
    }
    std::this_thread::yield();  // the task gets its turn at the lock
  }
  ASSERT_TRUE(task.finished());
  EXPECT_EQ(obj_class_count(kMadeClass, nullptr), 0);
}

}  // namespace
