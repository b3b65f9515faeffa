// Which window a box or a dialog opened now must belong to, when the window it would
// belong to is held under modal windows (window.h, hold_disabled).
#pragma once

#include "platform/ui/types.h"

namespace plat {

// The window that stands for `wnd` while modal windows hold its top-level window: the
// innermost shown one of them (the one a box opened now must belong to, or the window
// under it stays usable); `wnd` itself when none holds it. Null for no window.
Wnd modal_front_window(Wnd wnd);

}  // namespace plat
