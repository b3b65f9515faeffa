// Calls that a worker task makes on the user-interface thread (dialogs, message boxes,
// state the window procedures read). The request is sent to a hidden window made for
// it, whose procedure runs the function; the task waits for the answer. Questions to
// the user go through ask_on_ui_thread, which a closing program answers "cancelled".
#include "core/error.h"
#include "core/line_store.h"
#include "core/object.h"
#include "platform/ui/messages.h"
#include "platform/ui/queue.h"
#include "platform/ui/window.h"
#include "shell/framework/dispatcher.h"
#include "shell/framework/winutil.h"

namespace {

constexpr const char* kCallClass = "TmUiCall";
constexpr uint32_t kRunCall = plat::WM_APP + 1;

plat::LResult call_proc(plat::Wnd wnd, uint32_t msg, plat::WParam wparam, plat::LParam lparam) {
  if (msg == kRunCall) return (*reinterpret_cast<const std::function<intptr_t()>*>(lparam))();
  return plat::def_window_proc(wnd, msg, wparam, lparam);
}

}  // namespace

// While the task waits, the user-interface thread sees the objects the task holds (a
// dialog it asks for lists the systems of what it has loaded so far).
intptr_t run_on_ui_thread(const std::function<intptr_t()>& call) {
  if (plat::on_ui_thread()) return call();
  const uint32_t holder = obj_holder_id();
  std::atomic<int>* errors = gblerr_word();
  const bool from_task = on_task_thread();
  const std::function<intptr_t()> fn = [&call, holder, errors, from_task]() -> intptr_t {
    // The input kept for a task's first question goes to what this call opens.
    if (from_task) task_hand_input_over();
    obj_lend lend(holder);
    // The call works in the task's error state: what it sets is the task's to see.
    error_state_lend lend_errors(errors);
    return call();
  };
  plat::WndClass cls;
  cls.proc = call_proc;
  cls.name = kCallClass;
  plat::register_class(cls);  // once: later calls find the name taken
  plat::Wnd wnd = plat::create_window(0, kCallClass, "", 0, 0, 0, 0, 0, nullptr, 0);
  if (!wnd) return 0;
  const plat::LResult r = plat::send_message(wnd, kRunCall, 0, reinterpret_cast<plat::LParam>(&fn));
  plat::destroy_window(wnd);
  return intptr_t(r);
}

intptr_t ask_on_ui_thread(const std::function<intptr_t()>& dialog, intptr_t cancelled) {
  if (app_is_closing()) return cancelled;
  return run_on_ui_thread([&dialog, cancelled]() -> intptr_t {
    // Looked at again where the question is served: the exit may have begun meanwhile.
    return app_is_closing() ? cancelled : dialog();
  });
}
