// A command whose worker task first prepares a dialog and then asks for it (the print
// command: the printer list is read on the task): keys typed while the task prepares it
// wait, and go to the dialog once it has opened, not to the window the command came
// from. A task that ends without asking lets them go to that window.
#include "tests/framework/dispatcher_fixture.h"

#include <atomic>
#include <string>

#include "shell/framework/winutil.h"
#include "tests/support/wait.h"

using namespace dispatch_test;

namespace {

std::atomic<bool> g_started{false}, g_go{false}, g_asks{true};

// What each window was typed (user-interface thread only).
std::u16string g_frame_typed, g_dialog_typed;

plat::LResult typed_proc(plat::Wnd wnd, uint32_t msg, plat::WParam wp, plat::LParam lp) {
  if (msg == plat::WM_CHAR) {
    (plat::get_parent(wnd) || plat::get_owner(wnd) ? g_dialog_typed : g_frame_typed) += char16_t(wp);
    return 0;
  }
  return frame_proc(wnd, msg, wp, lp);
}

// The print task: it prepares (until the test lets it go on), then asks for its dialog
// on the user-interface thread, or ends without one.
void preparing_print(void*) {
  g_started = true;
  while (!g_go.load()) std::this_thread::yield();
  if (g_asks) {
    run_on_ui_thread([]() -> intptr_t {
      plat::Wnd owner = plat::get_active_window();
      plat::Wnd dialog = plat::create_window(0, "TypedFrame", "Print", plat::WS_POPUP | plat::WS_CAPTION | plat::WS_VISIBLE,
                                             50, 50, 200, 100, owner, 0);
      plat::set_focus(dialog);
      return 0;
    });
  }
  task_end();
}

class DispatcherAsking : public DispatcherFixture {
 protected:
  void SetUp() override {
    DispatcherFixture::SetUp();
    get_dispatcher_hooks().print_run = preparing_print;
    plat::WndClass c;
    c.name = "TypedFrame";
    c.proc = typed_proc;
    plat::register_class(c);
  }
};

TEST_F(DispatcherAsking, KeysTypedWhileTheTaskPreparesItsDialogGoToTheDialog) {
  for (const bool asks : {true, false}) {
    SCOPED_TRACE(asks ? "the task asks for its dialog" : "the task ends without a dialog");
    g_asks = asks;
    g_started = false;
    g_go = false;
    g_frame_typed.clear();
    g_dialog_typed.clear();
    frame_ = plat::create_window(0, "TypedFrame", "Frame", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 0, 0, 400,
                                 300, nullptr, 0);
    set_command_target(&target_object_, frame_);
    plat::set_focus(frame_);
    tm_test::run_until_idle();
    post_command(8, 0, "1 0");
    ASSERT_TRUE(tm_test::wait_for([] { return tm_test::pump(1) >= 0 && g_started.load(); }));
    tm_test::type_text("xy");
    while (tm_test::pump(100) > 0) {
    }
    EXPECT_EQ(g_frame_typed, u"") << "keys went to the window the command came from while the task prepared";
    g_go = true;
    EXPECT_TRUE(tm_test::run_until_idle());
    EXPECT_EQ(g_dialog_typed, asks ? u"xy" : u"");
    EXPECT_EQ(g_frame_typed, asks ? u"" : u"xy");
    expect_at_rest();
    // Keys typed once it is over go where the focus is at once.
    tm_test::type_text("z");
    tm_test::run_until_idle();
    EXPECT_EQ((asks ? g_dialog_typed : g_frame_typed).back(), u'z');
    for (plat::Wnd w : plat::top_level_windows()) plat::destroy_window(w);
    tm_test::run_until_idle();
  }
}

}  // namespace
