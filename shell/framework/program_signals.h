// The end of a program asked from outside: the desktop session ends (SIGTERM), the user
// types Ctrl+C in its terminal (SIGINT) or the terminal goes away (SIGHUP). The program
// then ends as its own Quit ends it: the message that Quit sends is posted to its main
// window, and the user-interface thread runs the program's exit (workers stopped within
// a bound, saved tables written, swap files deleted), on a display or headless alike.
// A second signal while that exit runs ends the process at once. A signal the program
// inherited as ignored (started with nohup, or as a script's background job) stays
// ignored and ends nothing (platform/sys/end_signals.h).
//
// Two calls, both from the program's start-up: program_watch_end_signals first thing in
// main, before any thread starts (the signals must be blocked in every thread for the
// waiting thread to receive them); program_quit_on_end_signal once the main window exists.
// A signal that comes before the window does is answered as soon as it exists.
#pragma once
#include <cstdint>

#include "platform/ui/types.h"

// Blocks the signals and starts the thread that waits for them.
void program_watch_end_signals();

// The message that ends the program as its Quit does (WM_COMMAND with the Quit command,
// or WM_CLOSE where there is no Quit command) and the window it goes to.
void program_quit_on_end_signal(plat::Wnd main_window, uint32_t message, plat::WParam wparam);
