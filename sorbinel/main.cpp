// The image viewer's process entry: the end signals are watched from the first moment,
// everything else happens in sb_main.
#include "sorbinel/sb_shell.h"
#include "shell/framework/program_leak_check.h"
#include "shell/framework/program_signals.h"

int main(int argc, char** argv) {
  // Before any thread starts: every thread must inherit the block of the end signals.
  program_watch_end_signals();
  return sb_main(argc, argv);
}
