// Modal and modeless dialogs: the owner disabled meanwhile, the nested loop still
// dispatching posted messages, a dialog opened at a worker's request or from a worker
// thread, headless answers, dialogs nobody answers, and the picture of a dialog.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "tests/platform/dialog_fixture.h"
#include "tests/support/test_env.h"

using namespace plat;
using namespace ui_test;

namespace {

// Adds nothing to DialogTest; its tests open dialogs owned by parent_ and steer the sample dialog
// through probe().hook, which each test sets before calling dialog_box_indirect with probe_proc.
class DialogModal : public DialogTest {};

// What the sample dialog's procedure read from its items when OK was pressed.
struct Readout {
  // The raw text of item 1096. ratio_value is the same item parsed by get_dlg_item_int, and
  // translated is the success flag that call writes back through its pointer.
  std::string ratio;
  unsigned gray = 0;
  unsigned landscape = 0;
  bool translated = false;
  unsigned ratio_value = 0;
};

// A function-local static lets the hook lambda in read_on_ok, which captures nothing, still reach
// and fill the readout.
Readout& readout() {
  static Readout r;
  return r;
}

void read_on_ok() {
  // Cleared first so that values left by an earlier test or dialog cannot satisfy this test's
  // expectations.
  readout() = Readout{};
  // The items are read while the dialog still exists, on the OK command itself. Returning 0 claims
  // nothing, so the rest of the OK handling still ends the dialog with IDOK.
  probe().hook = [](Wnd dlg, uint32_t m, WParam wp, LParam) -> intptr_t {
    if (m == WM_COMMAND && loword(wp) == IDOK) {
      readout().ratio = dlg_item_text(dlg, 1096);
      readout().ratio_value = get_dlg_item_int(dlg, 1096, &readout().translated, false);
      readout().gray = is_dlg_button_checked(dlg, 1094);
      readout().landscape = is_dlg_button_checked(dlg, 1113);
    }
    return 0;
  };
}

TEST_F(DialogModal, ATestFillsTheItemsAndPressesOk) {
  read_on_ok();
  // Captured by reference because the answer runs inside dialog_box_indirect, while the modal loop
  // still disables the owner; after the call returns the owner is enabled again, as checked below.
  bool owner_disabled = false, dialog_active = false;
  tm_test::answer_next_dialog([&](Wnd dlg) {
    owner_disabled = !is_window_enabled(parent_);
    // Active alone is not enough: the keyboard focus must also be on one of the dialog's own
    // children.
    dialog_active = get_active_window() == dlg && is_child(dlg, get_focus());
    tm_test::type_into(dlg, 1096, "250");
    tm_test::click_control(dlg, 1094);
    tm_test::click_control(dlg, 1113);
    tm_test::click_control(dlg, IDOK);
  });
  EXPECT_EQ(dialog_box_indirect(sample_template(), parent_, probe_proc), IDOK);
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(dialog_active);
  EXPECT_EQ(readout().ratio, "250");
  EXPECT_TRUE(readout().translated);
  EXPECT_EQ(readout().ratio_value, 250u);
  EXPECT_EQ(readout().gray, BST_CHECKED);
  EXPECT_EQ(readout().landscape, BST_CHECKED);
  EXPECT_TRUE(is_window_enabled(parent_));
  EXPECT_EQ(get_active_window(), parent_) << "the owner takes the activation back";
  EXPECT_EQ(find_window("#32770", nullptr), nullptr) << "the dialog is gone";
}

TEST_F(DialogModal, KeysAnswerAModalDialog) {
  struct Case {
    const char* what;
    std::function<void(Wnd)> act;
    intptr_t result;
  };
  const Case cases[] = {
      {"Enter", [](Wnd) { tm_test::press_enter(); }, IDOK},
      {"Escape", [](Wnd) { tm_test::press_escape(); }, IDCANCEL},
      {"Tab to Cancel, Space", [](Wnd) {
         // Six Tabs is the count that, from where the focus starts, reaches Cancel in the sample
         // template's tab order; changing that template's items changes this count.
         for (int i = 0; i < 6; ++i) tm_test::press_tab();
         tm_test::press_key(VK_SPACE);
       }, IDCANCEL},
      {"close box", [](Wnd dlg) { post_message(dlg, WM_CLOSE, 0, 0); }, IDCANCEL},
      {"ended by code", [](Wnd dlg) { end_dialog(dlg, 1234); }, 1234},
  };
  for (const Case& c : cases) {
    // One answer is queued per dialog; each dialog opened takes the next answer in turn.
    tm_test::answer_next_dialog(c.act);
    EXPECT_EQ(dialog_box_indirect(sample_template(), parent_, probe_proc), c.result) << c.what;
  }
}

TEST_F(DialogModal, ADialogNobodyAnswersIsCancelled) {
  // Its procedure takes Cancel: the dialog ends with it.
  EXPECT_EQ(dialog_box_indirect(sample_template(), parent_, probe_proc), IDCANCEL);
  // A procedure that ends nothing: the loop gives up with IDCANCEL all the same.
  probe().hook = [](Wnd, uint32_t m, WParam, LParam) -> intptr_t { return m == WM_COMMAND ? 1 : 0; };
  EXPECT_EQ(dialog_box_indirect(sample_template(), parent_, probe_proc), IDCANCEL);
  EXPECT_TRUE(is_window_enabled(parent_));
  EXPECT_EQ(find_window("#32770", nullptr), nullptr);
}

TEST_F(DialogModal, ADialogMayEndWhileItStarts) {
  bool shown = false;
  probe().hook = [&](Wnd dlg, uint32_t m, WParam wp, LParam) -> intptr_t {
    // Ending during WM_INITDIALOG makes the call return 77 before the dialog is ever shown, so the
    // WM_SHOWWINDOW check below never sets shown.
    if (m == WM_INITDIALOG) end_dialog(dlg, 77);
    if (m == WM_SHOWWINDOW && wp) shown = true;
    return 0;
  };
  EXPECT_EQ(dialog_box_indirect(sample_template(), parent_, probe_proc), 77);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(is_window_enabled(parent_));
  EXPECT_EQ(find_window("#32770", nullptr), nullptr);
}

TEST_F(DialogModal, AWorkersRequestOpensTheDialogOnTheUiThreadWhilePostedCommandsRunOn) {
  const auto ui = std::this_thread::get_id();
  std::vector<std::string> events;
  Wnd open_dlg = nullptr;
  intptr_t result = 0;
  // open_dlg is set only while the dialog lives and is cleared when it ends, so command handlers
  // can tell whether they run inside its modal loop.
  probe().hook = [&](Wnd dlg, uint32_t m, WParam, LParam) -> intptr_t {
    if (m == WM_INITDIALOG) {
      open_dlg = dlg;
      events.push_back(std::this_thread::get_id() == ui ? "init on ui" : "init elsewhere");
    }
    return 0;
  };
  // The owner's own handler opens the dialog on WM_USER + 1. Messages posted later to the owner
  // are then dispatched by the dialog's nested loop back into this same handler.
  handlers()[parent_] = [&](Wnd self, uint32_t m, WParam, LParam, LResult*) {
    if (m == WM_USER + 1) {
      result = dialog_box_indirect(sample_template(), self, probe_proc);
      events.push_back("dialog ended");
      open_dlg = nullptr;
    }
    if (m == WM_USER + 2 || m == WM_USER + 3) {
      // Inside means the dialog window still exists and the owner is disabled by its modal loop.
      const bool inside = open_dlg && is_window(open_dlg) && !is_window_enabled(self);
      events.push_back(std::string(m == WM_USER + 2 ? "command" : "late command") + (inside ? " inside" : " outside"));
    }
    return false;
  };
  // The worker asks for the dialog and posts a command of its own behind the request.
  std::thread worker([&] {
    post_message(parent_, WM_USER + 1, 0, 0);
    post_message(parent_, WM_USER + 2, 0, 0);
  });
  // Joining guarantees the request and the command are both queued, in that order, before the UI
  // thread pumps anything.
  worker.join();
  // Once the dialog is idle, a command is posted and then the user presses OK: the
  // command, queued first, is handled before the dialog ends.
  tm_test::answer_next_dialog([&](Wnd dlg) {
    post_message(parent_, WM_USER + 3, 0, 0);
    tm_test::click_control(dlg, IDOK);
  });
  // Pumping takes WM_USER + 1 first. The dialog's loop then handles WM_USER + 2, then the answer's
  // WM_USER + 3, and only after that the OK click ends the dialog.
  tm_test::run_until_idle();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(events, (std::vector<std::string>{"init on ui", "command inside", "late command inside", "dialog ended"}));
}

TEST_F(DialogModal, ADialogCalledFromAWorkerThreadRunsOnTheUiThread) {
  const auto ui = std::this_thread::get_id();
  std::atomic<bool> on_ui{false}, done{false};
  std::atomic<intptr_t> result{0};
  tm_test::answer_next_dialog([](Wnd dlg) {
    tm_test::type_into(dlg, 1096, "5");
    tm_test::press_enter();
  });
  // read_on_ok has to replace the hook before keep copies it, so the wrapper below chains to the
  // reading hook.
  read_on_ok();
  auto keep = probe().hook;
  probe().hook = [&, keep](Wnd d, uint32_t m, WParam wp, LParam lp) -> intptr_t {
    if (m == WM_INITDIALOG) on_ui = std::this_thread::get_id() == ui;
    return keep(d, m, wp, lp);
  };
  std::thread worker([&] {
    result = dialog_box_indirect(sample_template(), parent_, probe_proc);
    done = true;
  });
  // The main thread waits while servicing sends instead of joining at once. The dialog runs on
  // this thread (on_ui), and the worker's call returns only when that dialog ends.
  EXPECT_TRUE(wait_servicing_sends([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(result.load(), IDOK);
  EXPECT_TRUE(on_ui.load());
  EXPECT_EQ(readout().ratio, "5");
}

TEST_F(DialogModal, NestedDialogsAreAnsweredInTurn) {
  std::vector<intptr_t> inner;
  probe().hook = [&](Wnd dlg, uint32_t m, WParam wp, LParam) -> intptr_t {
    // The inner.empty() guard lets only the first click on 1000 open an inner dialog. Returning 1
    // claims that command for this procedure.
    if (m == WM_COMMAND && loword(wp) == 1000 && inner.empty()) {
      inner.push_back(dialog_box_indirect(sample_template(), dlg, probe_proc));
      return 1;
    }
    return 0;
  };
  tm_test::answer_next_dialog([](Wnd dlg) { tm_test::click_control(dlg, 1000); });  // opens the inner one
  tm_test::answer_next_dialog([](Wnd) { tm_test::press_escape(); });                // the inner one
  tm_test::answer_next_dialog([](Wnd) { tm_test::press_enter(); });                 // the outer one again
  EXPECT_EQ(dialog_box_indirect(sample_template(), parent_, probe_proc), IDOK);
  EXPECT_EQ(inner, std::vector<intptr_t>{IDCANCEL});
  EXPECT_TRUE(is_window_enabled(parent_));
}

TEST_F(DialogModal, AModelessDialogLeavesItsOwnerEnabledAndHidesWhenEnded) {
  Wnd dlg = create_dialog_indirect(sample_template(), parent_, probe_proc);
  ASSERT_NE(dlg, nullptr);
  // Pumping until idle lets the modeless dialog be created and shown before its visibility is
  // checked.
  tm_test::run_until_idle();
  EXPECT_TRUE(is_window_enabled(parent_));
  EXPECT_TRUE(is_window_visible(dlg));
  // Ending a modeless dialog only hides it; the window stays until the caller destroys it.
  EXPECT_TRUE(end_dialog(dlg, IDOK));
  EXPECT_FALSE(is_window_visible(dlg));
  EXPECT_TRUE(is_window(dlg)) << "the caller destroys a modeless dialog";
  EXPECT_FALSE(end_dialog(parent_, IDOK)) << "not a dialog";
}

// Reads the width and height from a PNG file's header; false when it is not a PNG.
bool png_size(const std::string& path, int* w, int* h) {
  std::ifstream f(path, std::ios::binary);
  unsigned char b[24] = {};
  // A file shorter than 24 bytes fails the read and counts as not a PNG.
  if (!f.read(reinterpret_cast<char*>(b), 24)) return false;
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // After the 8-byte signature come a 4-byte chunk length and the type IHDR at bytes 12..15. Width
  // and height follow big-endian at 16..19 and 20..23; for example, bytes 00 00 01 F4 give 500.
  if (!std::equal(sig, sig + 8, b) || std::string(reinterpret_cast<char*>(b + 12), 4) != "IHDR") return false;
  *w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
  *h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
  return true;
}

TEST_F(DialogModal, APictureOfTheSampleDialogShowsItsItems) {
  const std::string path = tm_test::fresh_dir("pictures") + "sample_dialog.png";
  Rect window;
  std::vector<int> labels_without_text;
  tm_test::answer_next_dialog([&](Wnd dlg) {
    check_dlg_button(dlg, 1094, BST_CHECKED);
    // Checks 1112 within the group 1111..1113 and clears the other two.
    check_radio_button(dlg, 1111, 1113, 1112);
    // Lets the items repaint their new states before the picture is taken and the pixels are read.
    tm_test::run_until_idle();
    get_window_rect(dlg, &window);
    EXPECT_TRUE(tm_test::dialog_picture(dlg, path));
    // Text is drawn in every labelled item.
    for (int id : {1097, 1096, 1094, 1110, 1111, 1112, 1113, 1004, 1005, 1000, IDOK, IDCANCEL}) {
      Wnd w = get_dlg_item(dlg, id);
      Rect r;
      get_client_rect(w, &r);
      // An item with no inky pixel in its client area is taken to have drawn no text.
      if (!any_pixel(w, r, inky)) labels_without_text.push_back(id);
    }
    tm_test::press_escape();
  });
  // The result is not checked; Escape inside the answer only closes the dialog after the picture
  // is taken.
  dialog_box_indirect(sample_template(), parent_, probe_proc);
  EXPECT_TRUE(labels_without_text.empty()) << labels_without_text.size() << " items without text, first "
                                           << (labels_without_text.empty() ? 0 : labels_without_text[0]);
  int w = 0, h = 0;
  ASSERT_TRUE(png_size(path, &w, &h));
  EXPECT_EQ(w, window.width());
  // The picture matches the whole window rectangle, frame and caption included, not just the
  // client area.
  EXPECT_EQ(h, window.height());
}

// Text typed in one burst across Tab, as on a loaded machine where every key has come
// before the dialog takes the first: each key goes to the field that has the focus when
// it is taken, so what follows a Tab lands in the next field.
TEST_F(DialogModal, KeysTypedAheadAcrossTabLandInTheFieldTheFocusHasReached) {
  DlgTemplate t;
  t.title = "Addresses";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
  t.cx = 160;
  t.cy = 70;
  t.items = {
      {"Edit", 2001, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 7, 100, 14},
      {"Edit", 2002, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 26, 100, 14},
      {"Button", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 48, 50, 14},
  };
  struct Case {
    const char* what;
    int start;  // the field that has the focus as the typing starts
    std::function<void()> typing;
    std::string host, port;
  };
  const Case cases[] = {
      {"Tab to the next field", 2001,
       [] {
         tm_test::type_text("127.0.0.1");
         tm_test::press_tab();
         tm_test::type_text("7600");
       },
       "127.0.0.1", "7600"},
      {"Shift+Tab back to the field before", 2002,
       [] {
         tm_test::type_text("7600");
         tm_test::press_tab(true);
         tm_test::type_text("localhost");
       },
       "localhost", "7600"},
      {"Tab and back: the text Tab selects is typed over", 2001,
       [] {
         // Tab into an edit selects its text, so after Shift+Tab the "b" replaces "a" rather than
         // being appended, giving host "b" and port "7".
         tm_test::type_text("a");
         tm_test::press_tab();
         tm_test::type_text("7");
         tm_test::press_tab(true);
         tm_test::type_text("b");
       },
       "b", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string host, port;
    // The hook is set again in each case so it writes to this iteration's host and port.
    probe().hook = [&](Wnd dlg, uint32_t m, WParam wp, LParam) -> intptr_t {
      if (m == WM_COMMAND && loword(wp) == IDOK) {
        host = dlg_item_text(dlg, 2001);
        port = dlg_item_text(dlg, 2002);
      }
      return 0;
    };
    tm_test::answer_next_dialog([&](Wnd dlg) {
      // The focus is placed before any key is typed, so the first keys land in c.start.
      set_focus(get_dlg_item(dlg, c.start));
      c.typing();
      // Enter presses the default OK button, whose command the hook reads before the dialog ends.
      tm_test::press_enter();
    });
    EXPECT_EQ(dialog_box_indirect(t, parent_, probe_proc), IDOK);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

}  // namespace
