// The message queue: order of sent and posted messages, sends from worker threads
// (also while the user-interface thread waits on that worker), peeking with ranges,
// blocking retrieval, quitting, and nested modal loops.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/sys/clock.h"
#include "platform/sys/thread.h"
#include "tests/platform/ui_fixture.h"
#include "tests/support/wait.h"

using namespace plat;
using namespace ui_test;

namespace {

class UiQueue : public UiTest {};

// One step of a script run on the user-interface thread.
struct Op {
  enum Kind { post, send } kind;
  uint32_t msg;
};

TEST_F(UiQueue, SentMessagesRunAtOnceAndPostedOnesInOrder) {
  struct Case {
    std::vector<Op> script;
    std::vector<uint32_t> order;
  };
  const uint32_t U = WM_USER;
  const Case cases[] = {
      {{{Op::post, U + 1}, {Op::post, U + 2}, {Op::post, U + 3}}, {U + 1, U + 2, U + 3}},
      {{{Op::post, U + 1}, {Op::post, U + 2}, {Op::send, U + 3}}, {U + 3, U + 1, U + 2}},
      {{{Op::post, U + 1}, {Op::send, U + 2}, {Op::post, U + 3}, {Op::send, U + 4}}, {U + 2, U + 4, U + 1, U + 3}},
  };
  for (const Case& c : cases) {
    Wnd w = top();
    tm_test::run_until_idle();
    message_log().clear();
    for (const Op& op : c.script) {
      if (op.kind == Op::post) {
        EXPECT_TRUE(post_message(w, op.msg, 0, 0));
      } else {
        send_message(w, op.msg, 0, 0);
      }
    }
    tm_test::run_until_idle();
    std::vector<uint32_t> got;
    for (uint32_t m : messages_of(w))
      if (m >= WM_USER) got.push_back(m);
    EXPECT_EQ(got, c.order);
    destroy_window(w);
  }
}

TEST_F(UiQueue, SendInsideAHandlerRunsBeforeTheNextPostedMessage) {
  Wnd w = top();
  handlers()[w] = [](Wnd w, uint32_t m, WParam, LParam, LResult*) {
    if (m == WM_USER + 1) send_message(w, WM_USER + 9, 0, 0);
    return false;
  };
  tm_test::run_until_idle();
  message_log().clear();
  post_message(w, WM_USER + 1, 0, 0);
  post_message(w, WM_USER + 2, 0, 0);
  tm_test::run_until_idle();
  EXPECT_EQ(messages_of(w, {WM_USER + 1, WM_USER + 2, WM_USER + 9}),
            (std::vector<uint32_t>{WM_USER + 1, WM_USER + 9, WM_USER + 2}));
}

TEST_F(UiQueue, WorkerSendIsDeliveredWhileTheUiThreadWaitsOnThatWorker) {
  Wnd w = top();
  handlers()[w] = [](Wnd, uint32_t m, WParam wp, LParam, LResult* r) {
    if (m != WM_USER + 7) return false;
    *r = LResult(wp * 2);
    return true;
  };
  tm_test::run_until_idle();
  post_message(w, WM_USER + 1, 0, 0);  // stays queued: the wait delivers only sends
  std::atomic<bool> done{false};
  std::atomic<LResult> answer{0};
  std::thread worker([&] {
    answer = send_message(w, WM_USER + 7, 21, 0);
    done = true;
  });
  EXPECT_TRUE(wait_servicing_sends([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer.load(), 42);
  EXPECT_EQ(messages_of(w, {WM_USER + 1, WM_USER + 7}), (std::vector<uint32_t>{WM_USER + 7}));
  tm_test::run_until_idle();
  EXPECT_EQ(messages_of(w, {WM_USER + 1, WM_USER + 7}), (std::vector<uint32_t>{WM_USER + 7, WM_USER + 1}));
}

TEST_F(UiQueue, CallsThatRunProceduresFromAWorkerAreHandedToTheUiThread) {
  Wnd w = top();
  tm_test::run_until_idle();
  std::atomic<bool> done{false};
  std::thread::id proc_thread;
  handlers()[w] = [&](Wnd, uint32_t m, WParam, LParam, LResult*) {
    if (m == WM_SETTEXT) proc_thread = std::this_thread::get_id();
    return false;
  };
  std::thread worker([&] {
    set_window_text(w, "from a worker");
    done = true;
  });
  EXPECT_TRUE(wait_servicing_sends([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(proc_thread, std::this_thread::get_id());
  EXPECT_EQ(window_text(w), "from a worker");
}

TEST_F(UiQueue, APeekOnAnotherThreadLeavesHandedOverCallsToTheUiThread) {
  Wnd w = top();
  tm_test::run_until_idle();
  std::thread::id proc_thread;
  handlers()[w] = [&](Wnd, uint32_t m, WParam, LParam, LResult*) {
    if (m == WM_USER + 4) proc_thread = std::this_thread::get_id();
    return false;
  };
  std::atomic<bool> done{false};
  std::thread sender([&] {
    send_message(w, WM_USER + 4, 0, 0);
    done = true;
  });
  ASSERT_TRUE(tm_test::wait_for([] { return queue_has_work(); }));
  std::thread peeker([] {
    Msg m;
    peek_message(&m, nullptr, 0, 0, PM_NOREMOVE);
  });
  peeker.join();
  EXPECT_FALSE(done.load()) << "the call ran on the peeking thread";
  EXPECT_TRUE(wait_servicing_sends([&] { return done.load(); }));
  sender.join();
  EXPECT_EQ(proc_thread, std::this_thread::get_id());
}

TEST_F(UiQueue, PostsFromAWorkerArriveInOrder) {
  Wnd w = top();
  tm_test::run_until_idle();
  message_log().clear();
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) post_message(w, WM_USER + 1, WParam(i), 0);
  });
  worker.join();
  tm_test::run_until_idle();
  std::vector<Logged> got = logged(WM_USER + 1);
  ASSERT_EQ(got.size(), 50u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].wp, WParam(i));
}

Wnd g_target = nullptr;
void post_after_sleep(void* arg) {
  if (intptr_t(arg) > 0) plat::sleep_ms(intptr_t(arg));
  post_message(g_target, WM_USER + 6, 0, 0);
}

TEST_F(UiQueue, RunUntilIdleWaitsForWorkersButNotForSleepers) {
  g_target = top();
  tm_test::run_until_idle();
  // A worker that posts at once is waited for.
  ASSERT_TRUE(start_thread(post_after_sleep, reinterpret_cast<void*>(intptr_t(0)), thread_priority::normal));
  EXPECT_TRUE(tm_test::run_until_idle());
  EXPECT_EQ(logged(WM_USER + 6).size(), 1u);
  // One asleep on the virtual clock is not; moving the clock on wakes it.
  ASSERT_TRUE(start_thread(post_after_sleep, reinterpret_cast<void*>(intptr_t(500)), thread_priority::normal));
  ASSERT_TRUE(tm_test::wait_for([] { return virtual_sleepers() == 1; }));
  EXPECT_TRUE(tm_test::run_until_idle());
  EXPECT_EQ(logged(WM_USER + 6).size(), 1u);
  tm_test::advance_time(500);
  EXPECT_EQ(logged(WM_USER + 6).size(), 2u);
  EXPECT_TRUE(join_threads(10000));
}

TEST_F(UiQueue, GetMessageBlocksUntilAPostArrivesAndQuitEndsTheLoop) {
  Wnd w = top();
  tm_test::run_until_idle();
  std::thread worker([&] {
    post_message(w, WM_USER + 3, 0, 0);
    post_quit_message(7);
  });
  Msg m;
  ASSERT_EQ(get_message(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER + 3);
  EXPECT_EQ(get_message(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wparam, WParam(7));
  worker.join();
}

TEST_F(UiQueue, PeekTakesARangeOrAWindowAndCanLeaveTheMessage) {
  Wnd a = top("A");
  Wnd b = top("B");
  tm_test::run_until_idle();
  post_message(a, WM_USER + 1, 0, 0);
  post_message(b, WM_MOUSEMOVE, 0, 0);
  post_message(a, WM_USER + 2, 0, 0);
  Msg m;
  ASSERT_TRUE(peek_message(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  ASSERT_TRUE(peek_message(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  EXPECT_FALSE(peek_message(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  ASSERT_TRUE(peek_message(&m, a, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(m.wnd, a);
  EXPECT_FALSE(peek_message(&m, b, 0, 0, PM_REMOVE));
  ASSERT_TRUE(peek_message(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);
}

// A handler learns where the mouse was and what the clock read when its message was
// queued, however far the mouse and the clock have gone on since; a peek that leaves
// the message changes nothing.
TEST_F(UiQueue, TheMessageBeingHandledKeepsItsCursorPositionAndTime) {
  Wnd w = top("T", WS_POPUP | WS_VISIBLE, Rect{100, 50, 400, 350});
  tm_test::run_until_idle();
  struct Seen {
    Point message, cursor;
    uint32_t time;
  };
  std::vector<Seen> seen;
  handlers()[w] = [&](Wnd, uint32_t m, WParam, LParam, LResult*) {
    if (m == WM_MOUSEMOVE || m == WM_MOUSEWHEEL || m == WM_USER + 7) {
      Point cursor;
      get_cursor_pos(&cursor);
      seen.push_back(Seen{get_message_pos(), cursor, get_message_time()});
    }
    return false;
  };
  const uint32_t t0 = uint32_t(now_ms());
  tm_test::mouse_move(w, 10, 20);
  advance_virtual_ms(40);
  tm_test::wheel(w, 30, 60, WHEEL_DELTA);  // a second move would replace the first
  advance_virtual_ms(40);
  post_message(w, WM_USER + 7, 0, 0);
  Msg m;
  ASSERT_TRUE(peek_message(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(get_message_pos(), (Point{0, 0}));
  tm_test::run_until_idle();
  // The posted message goes first, then what the user did before it.
  const Seen want[] = {{{130, 110}, {130, 110}, t0 + 80}, {{110, 70}, {130, 110}, t0}, {{130, 110}, {130, 110}, t0 + 40}};
  ASSERT_EQ(seen.size(), std::size(want));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].message, want[i].message);
    EXPECT_EQ(seen[i].cursor, want[i].cursor);
    EXPECT_EQ(seen[i].time, want[i].time);
  }
}

TEST_F(UiQueue, PostingToAMissingWindowFails) {
  Wnd w = top();
  destroy_window(w);
  EXPECT_FALSE(post_message(w, WM_USER, 0, 0));
  EXPECT_EQ(send_message(w, WM_USER, 0, 0), 0);
  EXPECT_FALSE(post_message(reinterpret_cast<Wnd>(uintptr_t(0x12345670)), WM_USER, 0, 0));
}

TEST_F(UiQueue, ModalLoopInsideAHandlerStillDispatchesPostedMessages) {
  Wnd frame = top("Frame");
  Wnd dialog = top("Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE);
  intptr_t modal_result = -1;
  handlers()[frame] = [&](Wnd, uint32_t m, WParam, LParam, LResult*) {
    if (m == WM_USER + 1) modal_result = run_modal_loop(dialog, -2);
    return false;
  };
  handlers()[dialog] = [](Wnd d, uint32_t m, WParam wp, LParam, LResult*) {
    if (m == WM_USER + 5) end_modal(d, intptr_t(wp));
    return false;
  };
  tm_test::run_until_idle();
  message_log().clear();
  post_message(frame, WM_USER + 1, 0, 0);  // opens the modal loop
  post_message(frame, WM_USER + 2, 0, 0);  // handled inside it
  post_message(dialog, WM_USER + 5, 33, 0);  // ends it
  post_message(frame, WM_USER + 3, 0, 0);  // handled by the outer loop afterwards
  tm_test::run_until_idle();
  EXPECT_EQ(modal_result, 33);
  std::vector<uint32_t> order;
  for (const Logged& l : message_log())
    if (l.msg > WM_USER) order.push_back(l.msg);
  EXPECT_EQ(order, (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2, WM_USER + 5, WM_USER + 3}));
}

// A dialog's own keys: the loop's filter sees each message before it is translated and
// dispatched, and what it takes goes no further.
bool g_filter_saw_return = false;
bool enter_ends_dialog(Wnd modal, const Msg* m) {
  if (m->message != WM_KEYDOWN || m->wparam != WParam(VK_RETURN)) return false;
  g_filter_saw_return = true;
  end_modal(modal, 77);
  return true;
}

TEST_F(UiQueue, AModalLoopFilterTakesMessagesBeforeDispatch) {
  Wnd frame = top("Frame");
  Wnd dialog = top("Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE);
  set_focus(dialog);
  tm_test::run_until_idle();
  message_log().clear();
  g_filter_saw_return = false;
  tm_test::press_key('A');
  tm_test::press_key(VK_RETURN);
  EXPECT_EQ(run_modal_loop(dialog, -1, nullptr, enter_ends_dialog), 77);
  EXPECT_TRUE(g_filter_saw_return);
  EXPECT_EQ(messages_of(dialog, {WM_KEYDOWN, WM_CHAR}), (std::vector<uint32_t>{WM_KEYDOWN, WM_CHAR}))
      << "A arrives, Enter is taken by the filter (and types no character)";
  EXPECT_TRUE(is_window(frame));
}

TEST_F(UiQueue, QuitInsideAModalLoopEndsItAndReachesTheOuterLoop) {
  Wnd dialog = top("Dialog", WS_POPUP | WS_VISIBLE);
  tm_test::run_until_idle();
  post_quit_message(3);
  EXPECT_EQ(run_modal_loop(dialog, -9), -9);
  EXPECT_FALSE(tm_test::run_until_idle());
  int code = 0;
  EXPECT_TRUE(tm_test::quit_received(&code));
  EXPECT_EQ(code, 3);
}

TEST_F(UiQueue, IdleHeadlessModalLoopEndsInsteadOfHanging) {
  // A window that ignores WM_CLOSE: the loop gives its default once, then ends.
  Wnd dialog = top("Stubborn", WS_POPUP | WS_VISIBLE);
  handlers()[dialog] = [](Wnd, uint32_t m, WParam, LParam, LResult*) { return m == WM_CLOSE; };
  EXPECT_EQ(run_modal_loop(dialog, -4), -4);
  EXPECT_TRUE(is_window(dialog));
  // The default answer closes a window that takes WM_CLOSE normally.
  Wnd plain = top("Plain", WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(run_modal_loop(plain, -5), -5);
  EXPECT_FALSE(is_window(plain));
}

// What was queued for a window before a modal window disabled it (the command a menu
// posts once its menus have closed, a click and a key typed ahead) reaches neither the
// window nor a child of it; the same queued while it is enabled reaches them.
TEST_F(UiQueue, InputAndCommandsQueuedBeforeTheirWindowIsDisabledAreNotDelivered) {
  Wnd w = top();
  Wnd c = child(w, 5, Rect{10, 10, 110, 60});
  set_active_window(w);
  tm_test::run_until_idle();
  const std::vector<uint32_t> acts = {WM_COMMAND, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_CHAR, WM_KEYUP};
  for (const bool disabled : {true, false}) {
    SCOPED_TRACE(disabled ? "disabled meanwhile" : "enabled");
    set_focus(c);
    tm_test::run_until_idle();
    message_log().clear();
    post_message(w, WM_COMMAND, make_wparam(40001, 0), 0);
    tm_test::click(c, 20, 20);
    tm_test::press_key('A');
    if (disabled) enable_window(w, false);
    tm_test::run_until_idle();
    if (disabled) {
      EXPECT_EQ(messages_of(w, acts), std::vector<uint32_t>{});
      EXPECT_EQ(messages_of(c, acts), std::vector<uint32_t>{});
    } else {
      EXPECT_EQ(messages_of(w, acts), std::vector<uint32_t>{WM_COMMAND});
      EXPECT_EQ(messages_of(c, acts),
                (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    }
    enable_window(w, true);
  }
}

// The user's input waits behind the posted messages, whatever came first: a command
// posted as a menu closes is handled before the keys and clicks typed after it. WM_QUIT
// comes before input still waiting too.
TEST_F(UiQueue, PostedMessagesGoBeforeInputThatCameEarlier) {
  struct Case {
    const char* what;
    std::function<void(Wnd)> input;
    std::vector<uint32_t> order;
  };
  const uint32_t U = WM_USER + 1;
  const Case cases[] = {
      {"a key", [](Wnd) { tm_test::press_key('A'); }, {U, WM_KEYDOWN, WM_CHAR, WM_KEYUP}},
      {"a typed character", [](Wnd) { input_char(u'\u00e9'); }, {U, WM_CHAR}},
      {"a click", [](Wnd w) { tm_test::click(w, 20, 20); }, {U, WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {"a wheel turn", [](Wnd w) { tm_test::wheel(w, 20, 20, WHEEL_DELTA); }, {U, WM_MOUSEWHEEL}},
  };
  const std::vector<uint32_t> watched = {U, WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEWHEEL};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wnd w = top();
    set_focus(w);
    tm_test::run_until_idle();
    message_log().clear();
    c.input(w);
    post_message(w, U, 0, 0);
    tm_test::run_until_idle();
    EXPECT_EQ(messages_of(w, watched), c.order);
    destroy_window(w);
  }
  Wnd w = top();
  set_focus(w);
  tm_test::run_until_idle();
  tm_test::press_key('A');
  post_quit_message(3);
  Msg m;
  ASSERT_TRUE(peek_message(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, uint32_t(WM_QUIT));
  ASSERT_TRUE(peek_message(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, uint32_t(WM_KEYDOWN));
  EXPECT_EQ(m.wnd, w);
}

// A retrieval for one window's messages takes away no key it does not return: with no
// window to take the keyboard, the keys stay queued for the loop, which hands them to
// the window that has the keyboard by then.
TEST_F(UiQueue, APeekForOneWindowLeavesTheKeysItDoesNotReturn) {
  Wnd w = top();
  tm_test::run_until_idle();
  enable_window(w, false);  // nothing can take the keyboard
  message_log().clear();
  tm_test::press_key('A');
  Msg m;
  EXPECT_FALSE(peek_message(&m, w, 0, 0, PM_REMOVE));
  EXPECT_FALSE(peek_message(&m, w, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  enable_window(w, true);
  set_focus(w);
  tm_test::run_until_idle();
  EXPECT_EQ(messages_of(w, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}), (std::vector<uint32_t>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
}

// Input does not pass a message posted in answer to the input before it, however long
// that took: a menu's Return whose handling takes 600 ms posts the menu's command, and
// the shortcut typed after the Return comes after the command; input kept that long
// and let go comes after what the dialog it waited for posts as it opens.
TEST_F(UiQueue, InputGoesAfterWhatIsPostedInAnswerToTheInputBeforeIt) {
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    std::function<void(Wnd)> act;
  };
  const Case cases[] = {
      {"a slow menu's command",
       [](Wnd) {
         tm_test::press_key(VK_RETURN);
         tm_test::press_key('Q', tm_test::MOD_CTRL);
       }},
      {"kept input let go",
       [](Wnd w) {
         keep_input(true);
         tm_test::press_key('Q', tm_test::MOD_CTRL);
         std::this_thread::sleep_for(milliseconds(600));  // longer than input is held back
         keep_input(false);
         post_message(w, WM_COMMAND, 40001, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wnd w = top();
    set_focus(w);
    handlers()[w] = [](Wnd w, uint32_t m, WParam wp, LParam, LResult*) {
      if (m != WM_KEYDOWN || wp != VK_RETURN) return false;
      std::this_thread::sleep_for(milliseconds(600));
      post_message(w, WM_COMMAND, 40001, 0);
      return true;
    };
    tm_test::run_until_idle();
    message_log().clear();
    c.act(w);
    tm_test::run_until_idle();
    std::vector<std::string> order;
    for (const Logged& l : message_log()) {
      if (l.msg == WM_COMMAND) order.push_back("command");
      if (l.msg == WM_KEYDOWN && l.wp == WParam('Q')) order.push_back("Q");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"command", "Q"}));
    destroy_window(w);
  }
}

// While input is kept (the user-interface thread waits on a worker for the dialog the
// input is meant for), it stays queued and the posted work goes on; once let go it goes
// to the window that has the focus by then. Looks at the queue see it only then, and
// an idle loop does not take the kept input for work.
TEST_F(UiQueue, KeptInputWaitsAndThenGoesWhereTheFocusIs) {
  Wnd main = top("Main");
  Wnd dialog = top("Dialog");
  set_focus(main);
  tm_test::run_until_idle();
  message_log().clear();
  keep_input(true);
  tm_test::press_key('A');
  tm_test::click(main, 20, 20);
  post_message(main, WM_USER + 1, 0, 0);
  EXPECT_TRUE(tm_test::run_until_idle());
  EXPECT_EQ(messages_of(main, {WM_USER + 1, WM_KEYDOWN, WM_CHAR, WM_LBUTTONDOWN}),
            (std::vector<uint32_t>{WM_USER + 1}));
  EXPECT_FALSE(queue_has_work());
  Msg m;
  EXPECT_FALSE(peek_message(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
  set_focus(dialog);
  keep_input(false);
  EXPECT_TRUE(queue_has_work());
  tm_test::run_until_idle();
  EXPECT_EQ(messages_of(dialog, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}),
            (std::vector<uint32_t>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  EXPECT_EQ(messages_of(main, {WM_KEYDOWN, WM_CHAR, WM_LBUTTONDOWN, WM_LBUTTONUP}),
            (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP}))
      << "a click goes to the window it was made on";
  EXPECT_EQ(get_active_window(), main) << "the click, taken after the keys, brings its window forward";
  // Holds count: input waits until the last one goes.
  set_focus(dialog);
  message_log().clear();
  keep_input(true);
  keep_input(true);
  tm_test::press_key('B');
  keep_input(false);
  tm_test::run_until_idle();
  EXPECT_TRUE(messages_of(dialog, {WM_KEYDOWN}).empty());
  keep_input(false);
  tm_test::run_until_idle();
  EXPECT_EQ(messages_of(dialog, {WM_KEYDOWN}).size(), 1u);
}

// A worker that never asks (it waits on a server that does not answer) cannot hold the
// input for ever: eight seconds of the clock after the last hold began, what was kept
// goes where the focus is, and what comes after goes at once. A hold that begins then
// starts a new bound.
TEST_F(UiQueue, KeptInputGoesOnceItsBoundHasPassed) {
  Wnd main = top("Main");
  set_focus(main);
  tm_test::run_until_idle();
  message_log().clear();
  keep_input(true);
  tm_test::press_key('A');
  tm_test::click(main, 20, 20);
  tm_test::advance_time(7999);
  EXPECT_TRUE(messages_of(main, {WM_KEYDOWN, WM_LBUTTONDOWN}).empty()) << "let go before the bound";
  EXPECT_FALSE(queue_has_work());
  tm_test::advance_time(1);
  EXPECT_EQ(messages_of(main, {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONUP}),
            (std::vector<uint32_t>{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  message_log().clear();
  tm_test::press_key('B');
  tm_test::run_until_idle();
  EXPECT_EQ(messages_of(main, {WM_KEYDOWN}).size(), 1u) << "input after the bound waited";
  message_log().clear();
  keep_input(true);
  tm_test::press_key('C');
  tm_test::advance_time(7000);
  EXPECT_TRUE(messages_of(main, {WM_KEYDOWN}).empty()) << "a new hold kept nothing";
  tm_test::advance_time(1000);
  EXPECT_EQ(messages_of(main, {WM_KEYDOWN}).size(), 1u);
  keep_input(false);
  keep_input(false);
}

// A loop waiting with nothing to do but kept input wakes when the hold's bound passes:
// get_message hands the key out then, with no other message to wake it.
TEST_F(UiQueue, AnIdleLoopWakesWhenTheHoldsBoundPasses) {
  Wnd main = top("Main");
  set_focus(main);
  tm_test::run_until_idle();
  keep_input(true);
  tm_test::press_key('A');
  std::atomic<bool> taken{false};
  std::thread clock([&] {
    advance_virtual_ms(8000);
    // Should the loop not wake, a message of ours ends its wait, and the test fails.
    if (!tm_test::wait_for([&] { return taken.load(); }, 10000)) post_message(main, WM_USER + 7, 0, 0);
  });
  Msg m;
  EXPECT_EQ(get_message(&m, nullptr, 0, 0), 1);
  taken = true;
  clock.join();
  EXPECT_EQ(m.message, uint32_t(WM_KEYDOWN)) << "the loop slept through the hold's end";
  EXPECT_EQ(m.wnd, main);
  keep_input(false);
}

}  // namespace
