// The signals that ask a program to end: SIGTERM (the desktop session ends), SIGINT
// (Ctrl+C in its terminal) and SIGHUP (its terminal goes away).
//
// No signal handler runs the program's code. The signals are blocked in the process's
// first thread before it starts any other, so that every thread inherits the block, and
// one thread of this service waits for them. The first that arrives runs the program's
// action on that thread as an ordinary call: the action hands the end over to the
// program's own exit (it posts the quit to the user-interface thread) and returns. Any
// later one ends the process at once, as killed by that signal, whatever the exit is
// doing meanwhile: a user who asks twice is never kept waiting by a stuck exit.
//
// A signal the process inherited as ignored stays ignored: nohup ignores SIGHUP, and a
// shell running a script ignores SIGINT in the jobs it starts in the background, so
// that they outlive their terminal or the Ctrl+C typed in it. Such a signal is neither
// blocked nor waited for, and the kernel keeps discarding it.
//
// The waiting thread is not one of start_thread's: the exit neither counts it nor waits
// for it, and it ends with the process.
#pragma once

namespace plat {

// What a program does when a signal asks it to end; runs on the waiting thread and must
// return soon.
using end_request_fn = void (*)(int signal);

// Blocks the three signals in the calling thread and so in every thread it starts
// afterwards, except those inherited as ignored (their dispositions are read at the
// first call). To be called first thing in main, before any other thread exists: a
// thread started before would still take them and die of them.
void block_end_signals();

// Starts the thread that waits for the signals (blocking them in the caller too), with
// the action of the first; a second call only replaces the action. A signal that came
// since block_end_signals is answered at once. No thread when all three were inherited
// as ignored. False when the thread cannot be started: the caller's block is then
// lifted, and the signals end the program at once.
bool watch_end_signals(end_request_fn on_request);

}  // namespace plat
