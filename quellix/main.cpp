// The diffusion program's process entry: the end signals are watched from the first
// moment, everything else happens in qx_main.
#include "quellix/qx_shell.h"
#include "shell/framework/program_leak_check.h"
#include "shell/framework/program_signals.h"

int main(int argc, char** argv) {
  // Before any thread starts: every thread must inherit the block of the end signals.
  program_watch_end_signals();
  return qx_main(argc, argv);
}
