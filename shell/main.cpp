// The map program's process entry: the end signals are watched from the first moment,
// everything else happens in tarmelo_main.
#include "shell/startup.h"
#include "shell/framework/program_leak_check.h"
#include "shell/framework/program_signals.h"

int main(int argc, char** argv) {
  // Before any thread starts: every thread must inherit the block of the end signals.
  program_watch_end_signals();
  return tarmelo_main(argc, argv);
}
