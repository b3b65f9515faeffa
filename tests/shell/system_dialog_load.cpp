// The system dialogs while a load runs: the cursor dialog, opened during the load, does
// not list the georef, datum or projection the load is still making (it lists them once
// the load hands them over), and the question the load itself asks lists what the load
// has made so far.
#include "tests/shell/system_dialogs_fixture.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/worker.h"
#include "geodesy/units.h"
#include "shell/load_internal.h"
#include "tests/support/task_thread.h"

namespace frame_test {
namespace {

constexpr const char* kLambert93 = "RGF93 v1 / Lambert-93";
constexpr const char* kReadDatum = "Datum of the file being read";

class SystemDialogDuringALoad : public SystemDialogFixture {
 protected:
  void TearDown() override {
    if (read_datum_) free_obj(&read_datum_);
    SystemDialogFixture::TearDown();
  }
  static std::vector<std::string> combo_texts(plat::Wnd dlg, int id) {
    std::vector<std::string> out;
    const auto n = plat::send_dlg_item_message(dlg, id, plat::CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
      const auto len = plat::send_dlg_item_message(dlg, id, plat::CB_GETLBTEXTLEN, plat::WParam(i), 0);
      std::u16string text(size_t(len) + 1, u'\0');
      plat::send_dlg_item_message(dlg, id, plat::CB_GETLBTEXT, plat::WParam(i),
                                  reinterpret_cast<plat::LParam>(text.data()));
      text.resize(size_t(len));
      out.push_back(plat::utf16_to_utf8(text));
    }
    return out;
  }
  static bool has(const std::vector<std::string>& texts, const char* text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // The next dialog's lists are read, and the dialog cancelled.
  void read_next_dialog() {
    tm_test::answer_next_dialog([this](plat::Wnd dlg) {
      in_use_ = list_texts(dlg, IDC_SYS_IN_USE);
      datums_ = combo_texts(dlg, IDC_SYS_DATUM);
      tm_test::click_control(dlg, IDC_SYS_CANCEL);
    });
  }
  // Display > Cursor coordinate system...: the cursor variant on the map window's pane.
  void open_cursor_dialog() {
    read_next_dialog();
    run_system_dialog(u"Choose cursor coordinates system", kSystemModeAll, cursor(), chxsyst_cursor_dlgproc);
  }
  // What a reader makes: a georef in Lambert-93 (read_gpx makes its georef first) and a
  // datum of the file's own.
  void make_as_a_reader(georef_t** g) {
    georef_create(nullptr, g);
    set_system(*g, GEOREF_PROJECTED, LEN_METRE);
    geodatum_create(kReadDatum, nullptr, ANG_DEGREE, nullptr, nullptr, 0, &read_datum_);
  }

  std::vector<std::string> in_use_, datums_;
  geodatum_t* read_datum_ = nullptr;
};

TEST_F(SystemDialogDuringALoad, TheCursorDialogListsOnlyWhatTheLoadHandedOver) {
  use_display(GEOREF_GEOGRAPHIC, ANG_DEGREE);
  tm_test::task_thread load;
  georef_t* made = nullptr;
  load.run([&] { make_as_a_reader(&made); });

  open_cursor_dialog();
  EXPECT_EQ(in_use_, std::vector<std::string>{"WGS 84"});
  EXPECT_FALSE(has(datums_, kReadDatum));

  load.run([] { obj_hand_over(); });  // as task_end does before the end of the load
  georefs_.push_back(made);
  open_cursor_dialog();
  EXPECT_THAT(in_use_, ::testing::UnorderedElementsAre("WGS 84", kLambert93));
  EXPECT_TRUE(has(datums_, kReadDatum));
}

// A georef the load frees after it was handed over leaves the class list at once, but
// is freed only under the model lock: a dialog that reads the georefs under that lock
// (and may hold the georef from before) never reads freed memory.
TEST_F(SystemDialogDuringALoad, AGeorefTheLoadFreesWaitsForTheDialogsReading) {
  use_display(GEOREF_GEOGRAPHIC, ANG_DEGREE);
  georef_t* handed = session_georef(GEOREF_PROJECTED, LEN_METRE);
  georefs_.clear();  // the load frees it
  open_cursor_dialog();
  EXPECT_THAT(in_use_, ::testing::UnorderedElementsAre("WGS 84", kLambert93));
  tm_test::task_thread load;
  {
    obj_model_lock lock(obj_model_mutex());  // a dialog that met the georef reads it
    const georef_t* met = handed;
    load.start([&] { free_obj(&handed); });
    for (int i = 0; i < 2000 && !load.done(); ++i) std::this_thread::yield();
    EXPECT_FALSE(load.done());
    EXPECT_EQ(met->refertype, GEOREF_PROJECTED);  // still whole
    open_cursor_dialog();
  }
  ASSERT_TRUE(load.finished());
  EXPECT_EQ(in_use_, std::vector<std::string>{"WGS 84"});
}

// The load asks for a system on the user-interface thread (a file without one): while it
// waits for the answer, the dialog lists what it has made so far.
struct asking_load {
  georef_t* made = nullptr;
  georef_t* chosen = nullptr;
  int answer = -1;
};

TEST_F(SystemDialogDuringALoad, TheLoadsOwnQuestionListsWhatTheLoadHasMade) {
  use_display(GEOREF_GEOGRAPHIC, ANG_DEGREE);
  read_next_dialog();
  asking_load load;
  auto run = [](void* arg) {
    auto* l = static_cast<asking_load*>(arg);
    obj_hold hold;  // a task's thread
    georef_create(nullptr, &l->made);
    set_system(l->made, GEOREF_PROJECTED, LEN_METRE);
    l->answer = ask_system_on_ui("track.gpx", kSystemModeAll, &l->chosen);
    free_obj(&l->chosen);  // the user cancelled: the load drops the georef it got
  };
  ASSERT_EQ(start_thread(run, &load, 0), 1);
  ASSERT_TRUE(tm_test::run_until_idle());
  EXPECT_EQ(load.answer, 0);
  EXPECT_THAT(in_use_, ::testing::UnorderedElementsAre("WGS 84", kLambert93));
  georefs_.push_back(load.made);
}

}  // namespace
}  // namespace frame_test
