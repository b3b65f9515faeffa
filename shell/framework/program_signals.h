// The end of a program asked from outside: the desktop session ends (SIGTERM), the user
// types Ctrl+C in its terminal (SIGINT) or the terminal goes away (SIGHUP). The program
// then ends as its own Quit ends it: its exit routine runs on the user-interface thread
// (workers stopped within a bound, saved tables written, swap files deleted, code 0), on
// a display or headless alike, whatever window, box, menu or task is open then: the
// request is delivered by whichever message loop runs, the nested loop of a modal
// window included, and never as a command to the main window, which a modal window holds
// disabled. A second signal while that exit runs ends the process at once. A signal the
// program inherited as ignored (started with nohup, or as a script's background job)
// stays ignored and ends nothing (platform/sys/end_signals.h).
//
// Two calls, both from the program's start-up: program_watch_end_signals first thing in
// main, before any thread starts (the signals must be blocked in every thread for the
// waiting thread to receive them); program_end_on_signal once the main window exists, on
// the user-interface thread. A signal that comes before that is answered as soon as it is
// made.
#pragma once

// The program's exit, as its Quit calls it (with code 0); it does not return.
using program_exit_fn = void (*)(int code);

// Blocks the signals and starts the thread that waits for them.
void program_watch_end_signals();

// The routine that ends the program as its Quit does.
void program_end_on_signal(program_exit_fn exit_routine);
