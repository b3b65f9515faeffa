// The X11 presenter: shows the top-level windows of the window system on an X display
// and turns the display's input into the window system's input entry points.
//
// x11_start opens the display (the one $DISPLAY names when `display` is null), installs
// the presenter and sets the screen metrics from the display; it answers false, and
// leaves the programs headless, when no display can be opened or the display has no
// true-colour visual. `program` is the program's name, which its windows carry to the
// window manager as their class (WM_CLASS: the name in lower case, and with a capital;
// null: the executable's name). When a window manager runs, it frames the windows and
// draws their title bars in place of the window system (set_frames_by_manager). x11_stop
// removes the presenter and closes the display. Both are called on the user-interface
// thread; starting twice keeps the first display.
//
// When the connection to the display breaks (the server ended or closed it, a read or a
// write on its socket failed), Xlib does not end the process: the presenter steps aside,
// so the program is headless from then on, and makes no more Xlib calls but the closing
// of the display. Then the routine given to x11_on_lost runs, once, on the user-interface
// thread, from the wait of whichever message loop found the loss (the main loop, a
// dialog's or a message box's, a menu's), outside any Xlib call and with no lock held,
// with the display's name: it may end the program there (and never return), and a box
// it shows on its way closes by itself, being headless. Without a routine each window
// that was shown is asked to close (WM_SYSCOMMAND SC_CLOSE), as when the window manager
// closes it, and the program goes on headless.
#pragma once

namespace plat {

bool x11_start(const char* display = nullptr, const char* program = nullptr);
void x11_stop();
// Whether a display is open and its connection alive.
bool x11_running();
// What the program does when the connection to its display breaks (null: the windows
// are asked to close). User-interface thread.
using X11LostRoutine = void (*)(const char* display);
void x11_on_lost(X11LostRoutine routine);

}  // namespace plat
