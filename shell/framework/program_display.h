// The end of a program whose display went away: its X server ended (a crash, the end of
// a forwarded connection, a test's server stopped) or the connection to it broke. The
// program then ends as its own Quit ends it (workers told to stop and waited for within
// a bound, saved tables written, swap files and the temporary folder deleted), but says
// why on standard error ("Tarmelo: X connection to :5 lost") and leaves with
// kDisplayLostExitCode, so that a lost display is never taken for a normal quit.
//
// The presenter calls program_display_lost once, on the user-interface thread, from the
// wait of whichever message loop found the loss (the main loop, a dialog's, a message
// box's, a menu's), after it has stepped aside: the program is headless by then, so no
// box can be left waiting for a user on a screen that is gone (one shown on the way out
// closes by itself). The exit does not return. When the program's exit already runs
// (Quit chosen just before), only the line is written and that exit goes on, headless.
#pragma once

constexpr int kDisplayLostExitCode = 1;

// The program's name for the line, and its exit routine (called with
// kDisplayLostExitCode). From the program's start-up, on the user-interface thread.
void program_end_on_display_lost(const char* app_name, void (*exit_routine)(int code));
// The presenter's routine for a lost display (plat::x11_on_lost).
void program_display_lost(const char* display);
