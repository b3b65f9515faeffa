/* Starts a program as a process whose resource usage is its own, for tests that measure
 * a program's peak resident size (tests/support/program_process.h).
 *
 * Linux keeps in a process's peak (ru_maxrss) the peak of the memory it was created
 * with: a program started by a test program directly (fork, vfork or posix_spawn, then
 * exec) reports at least the test program's own peak, hundreds of megabytes once earlier
 * tests made it large. Started by this small launcher instead, it inherits the
 * launcher's few hundred kilobytes: the launcher forks, its child runs the program, and
 * the launcher writes the child's process id to descriptor 3 and ends. The test program,
 * a child subreaper for that moment, becomes the program's parent and waits for it as for
 * any child of its own.
 *
 * The id is written only once the child runs the program (or has failed to): a test
 * that acts on the process as soon as it has the id (holds it, counts the copies of the
 * program, sends it a signal) must find the program there, never the launcher's copy of
 * itself between fork and exec. The child holds the write end of a close-on-exec pipe,
 * which the exec closes; the launcher waits for that end-of-file.
 *
 * Usage: tm_fresh_start <program> [arguments...]   (with descriptor 3 open for writing)
 * Ends with 0 once the program is started, 1 when the fork failed. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) return 1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(3);
    close(started[0]);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  close(started[1]);
  if (pid < 0) return 1;
  /* End of file once the exec has closed the child's end, or once the child has ended
   * after a failed exec (the test then sees it end with 127). */
  char byte;
  while (read(started[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(started[0]);
  dprintf(3, "%d\n", (int)pid);
  return 0;
}
