#!/usr/bin/python3
"""The order run of `make test-order`: every test program of the sanitized tree run whole,
its cases shuffled and repeated, pinned to one core, for a few seeds.

`make test` runs each suite in a process of its own, on as many cores as it is given, in
one order. A test that leaves state behind for the next one, that waits for a count of
turns instead of for what it needs, or that needs a second core to pass, shows only when
its program runs whole, in other orders, repeated, on one core: this run does that. Each
job is `taskset -c CORE PROGRAM --gtest_shuffle --gtest_repeat=R --gtest_random_seed=S`,
with the sanitizer options of `make test`; test_quellix runs through
tests/cmake/own_network.sh, as CTest runs its suites on the fixed ports. The jobs share out
the cores given, one job per core at a time.

A job that runs past its bound is a hang: the stacks of every thread of the test program
(gdb, when installed) go to its log, with the case that was running, and it is killed.

Environment: ORDER_CORES (the cores, default the last three the process may use),
ORDER_SEEDS (default "7 101 2026"), ORDER_REPEAT (default 3), ORDER_PROGRAMS (a regular
expression on the programs' names, default all), ORDER_TIMEOUT (seconds per job, default
2400), ORDER_BIN (default build/asan/bin), ORDER_LOGS (default build/asan/test-order).
Prints one line per job and a summary; exit status 1 when any job failed or hung.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.environ.get("ORDER_BIN", os.path.join(ROOT, "build/asan/bin"))
LOGS = os.environ.get("ORDER_LOGS", os.path.join(ROOT, "build/asan/test-order"))
SEEDS = os.environ.get("ORDER_SEEDS", "7 101 2026").split()
REPEAT = int(os.environ.get("ORDER_REPEAT", "3"))
TIMEOUT = int(os.environ.get("ORDER_TIMEOUT", "2400"))
PROGRAMS = re.compile(os.environ.get("ORDER_PROGRAMS", ".*"))
# Programs whose suites bind the fixed loopback ports run in a network namespace of their own.
OWN_NETWORK = {"test_quellix"}
ENV = dict(os.environ,
           ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1",
           UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")


def default_cores():
    allowed = sorted(os.sched_getaffinity(0))
    return allowed[-3:]


def cores():
    text = os.environ.get("ORDER_CORES", "").split()
    return [int(c) for c in text] if text else default_cores()


def programs():
    names = sorted(n for n in os.listdir(BIN) if n.startswith("test_") and PROGRAMS.search(n))
    return [n for n in names if os.access(os.path.join(BIN, n), os.X_OK)]


def command(program, seed, core):
    args = [os.path.join(BIN, program), "--gtest_shuffle", "--gtest_repeat=%d" % REPEAT,
            "--gtest_random_seed=%s" % seed]
    if program in OWN_NETWORK:
        args = ["/bin/sh", os.path.join(ROOT, "tests/cmake/own_network.sh")] + args
    return ["taskset", "-c", str(core)] + args


def last_case(log_path):
    last = ""
    with open(log_path, errors="replace") as f:
        for line in f:
            if line.startswith("[ RUN      ]"):
                last = line[13:].strip()
    return last


def failed_cases(log_path):
    failed = []
    with open(log_path, errors="replace") as f:
        for line in f:
            m = re.match(r"\[  FAILED  \] (\S+) \(\d+ ms\)", line)
            if m and m.group(1) not in failed:
                failed.append(m.group(1))
    return failed


def test_program_pids(root_pid, program):
    """The test program's process: the root itself, or a descendant running it."""
    found = []
    try:
        out = subprocess.run(["ps", "-o", "pid=,ppid=,comm=", "-e"], capture_output=True, text=True).stdout
    except OSError:
        return [root_pid]
    children = {}
    names = {}
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) < 3:
            continue
        pid, ppid, comm = int(parts[0]), int(parts[1]), parts[2]
        children.setdefault(ppid, []).append(pid)
        names[pid] = comm
    todo = [root_pid]
    while todo:
        pid = todo.pop()
        if program.startswith(names.get(pid, "?")[:15]):
            found.append(pid)
        todo.extend(children.get(pid, []))
    return found or [root_pid]


def stacks(pid):
    if not shutil.which("gdb"):
        return "(gdb is not installed: no stacks)\n"
    r = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt 30"],
                       capture_output=True, text=True, timeout=300)
    return r.stdout


def run_job(program, seed, core):
    log_path = os.path.join(LOGS, "%s-seed%s.log" % (program, seed))
    start = time.monotonic()
    with open(log_path, "w") as log:
        proc = subprocess.Popen(command(program, seed, core), stdout=log, stderr=subprocess.STDOUT,
                                env=ENV, cwd=os.path.join(ROOT, "build/asan/tests"),
                                start_new_session=True)
        try:
            rc = proc.wait(timeout=TIMEOUT)
            hung = False
        except subprocess.TimeoutExpired:
            hung = True
            rc = None
    took = time.monotonic() - start
    if hung:
        case = last_case(log_path)
        with open(log_path, "a") as log:
            log.write("\n==== no end within %d s; the case running: %s\n" % (TIMEOUT, case))
            for pid in test_program_pids(proc.pid, program):
                log.write("==== stacks of process %d\n" % pid)
                log.write(stacks(pid))
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        return ("HANG", took, [case], log_path)
    if rc == 0:
        return ("ok", took, [], log_path)
    if rc == 77:
        return ("skipped", took, [], log_path)
    return ("FAIL", took, failed_cases(log_path) or ["exit status %d" % rc], log_path)


def main():
    if not os.path.isdir(BIN):
        sys.exit("no test programs in %s: build the sanitized tree first (make build-test)" % BIN)
    os.makedirs(LOGS, exist_ok=True)
    jobs = [(p, s) for s in SEEDS for p in programs()]
    # The longest programs first, so that the cores finish together.
    weight = {"test_gps": 0, "test_formats": 1, "test_x11": 2, "test_shell": 3, "test_raster": 4}
    jobs.sort(key=lambda j: (weight.get(j[0], 9), j[1]))
    lock = threading.Lock()
    results = []
    begun = time.monotonic()
    print("%d jobs on cores %s: %s, %d rounds each, seeds %s; logs in %s" %
          (len(jobs), " ".join(map(str, cores())), " ".join(programs()), REPEAT, " ".join(SEEDS), LOGS),
          flush=True)

    def worker(core):
        while True:
            with lock:
                if not jobs:
                    return
                program, seed = jobs.pop(0)
            status, took, cases, log_path = run_job(program, seed, core)
            with lock:
                results.append((program, seed, status, took, cases, log_path))
                print("%-8s %-14s seed %-5s core %d %6.0f s %s" %
                      (status, program, seed, core, took, " ".join(cases)), flush=True)

    threads = [threading.Thread(target=worker, args=(c,)) for c in cores()]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    bad = [r for r in results if r[2] in ("FAIL", "HANG")]
    print("---- %d jobs in %.0f s: %d failed or hung" % (len(results), time.monotonic() - begun, len(bad)))
    for program, seed, status, _, cases, log_path in bad:
        print("%s %s seed %s: %s (%s)" % (status, program, seed, " ".join(cases), log_path))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
