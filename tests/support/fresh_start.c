/* Starts a program as a process whose resource usage is its own, for tests that measure
 * a program's peak resident size (tests/support/program_process.h).
 *
 * Linux keeps in a process's peak (ru_maxrss) the peak of the memory it was created
 * with: a program started by a test program directly (fork, vfork or posix_spawn, then
 * exec) reports at least the test program's own peak, hundreds of megabytes once earlier
 * tests made it large. Started by this small launcher instead, it inherits the
 * launcher's few hundred kilobytes: the launcher forks, its child runs the program, and
 * the launcher writes the child's process id to descriptor 3 and ends at once. The test
 * program, a child subreaper for that moment, becomes the program's parent and waits for
 * it as for any child of its own.
 *
 * Usage: tm_fresh_start <program> [arguments...]   (with descriptor 3 open for writing)
 * Ends with 0 once the program is started, 1 when the fork failed. */
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const pid_t pid = fork();
  if (pid == 0) {
    close(3);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  if (pid < 0) return 1;
  dprintf(3, "%d\n", (int)pid);
  return 0;
}
