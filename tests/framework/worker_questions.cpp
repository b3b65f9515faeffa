// A worker's question to the user-interface thread, as the tests run it: answered while
// the test's thread waits for the worker when the test made that thread the
// user-interface thread, and a failure with a message (never a hang) when the
// user-interface thread is one that nothing serves.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/ui/ui.h"
#include "shell/framework/winutil.h"
#include "tests/support/harness.h"
#include "tests/support/ui_waits.h"
#include "tests/support/wait.h"

namespace {

// A worker that asks one yes/no question through the user-interface thread.
struct asking_worker {
  std::atomic<bool> done{false};
  std::atomic<intptr_t> answer{-1};
  std::thread thread{[this] {
    answer = run_on_ui_thread([]() -> intptr_t { return ask_yes_no("Effacer ?", "Question") ? 1 : 0; });
    done = true;
  }};
};

TEST(WorkerQuestions, TheTestsThreadAnswersWhileItWaits) {
  tm_test::UiSession session;
  for (const int answer : {plat::IDNO, plat::IDYES}) {
    tm_test::clear_message_boxes();
    tm_test::answer_next_message_box(answer);
    asking_worker w;
    tm_test::join_worker(w.thread, [&] { return w.done.load(); }, "the asking worker");
    EXPECT_EQ(w.answer.load(), answer == plat::IDYES ? 1 : 0);
    ASSERT_EQ(tm_test::message_boxes().size(), 1u);
    EXPECT_EQ(tm_test::message_boxes()[0].text, "Effacer ?");
  }
}

// The user-interface thread is a thread that never looks at its queue, as one left
// behind by an earlier test does: the question is never taken. The wait fails the test,
// saying why, and lets the worker go with the answer 0.
TEST(WorkerQuestions, AQuestionNobodyServesFailsTheTestAndFreesTheWorker) {
  plat::ui_reset();
  std::atomic<bool> set{false}, leave{false};
  std::thread deaf([&] {
    plat::set_ui_thread();
    set = true;
    while (!leave) std::this_thread::yield();
  });
  ASSERT_TRUE(tm_test::wait_for([&] { return set.load(); }));
  asking_worker w;
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter capture(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    tm_test::join_worker(w.thread, [&] { return w.done.load(); }, "the asking worker", 300);
  }
  leave = true;
  deaf.join();
  EXPECT_FALSE(w.thread.joinable());
  EXPECT_EQ(w.answer.load(), 0);
  std::string said;
  for (int i = 0; i < failures.size(); ++i) said += failures.GetTestPartResult(i).message() + std::string("\n");
  EXPECT_NE(said.find("the asking worker did not end within 300 ms"), std::string::npos) << said;
  EXPECT_NE(said.find("waits for the user-interface thread"), std::string::npos) << said;
  EXPECT_FALSE(plat::has_ui_thread());
}

}  // namespace
