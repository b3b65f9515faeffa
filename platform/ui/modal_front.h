// Internal to the window system: which window stands for a top-level window held under
// modal windows when something asks to bring it forward (a click, the screen's
// activation, code that activates it or sets the focus in it).
#pragma once

#include "platform/ui/types.h"

namespace plat::ui_detail {

// The window that takes the activation, the focus and the keys meant for a top-level
// window: the window itself when no modal window holds it (hold_disabled); else the
// innermost of the modal windows that hold it, the one that takes the keys: the last
// shown modal window holding it, or, when that one is held in turn (a dialog's own
// chooser), the one holding that, and so on. Null when the modal windows that hold it
// are none of them shown yet. Never a window merely owned by it: a non-modal window
// beside a modal one does not stand in. The locked form needs the state lock held.
Wnd modal_front_locked(Wnd top);
Wnd modal_front(Wnd top);

}  // namespace plat::ui_detail
