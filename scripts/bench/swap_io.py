#!/usr/bin/python3
"""How much of a run of the map program goes to its swap files, for the notes of the
comparison table (scripts/bench/table.py): runs the command once under strace and sums
the calls made on the files of the swap folder. Not a timed run: the table's times come
from runs without tracing.

strace -ff -y -T (with --seccomp-bpf, so that only the calls named below stop the
program) logs each read, write, seek, open, close and unlink with the path behind its
file descriptor and the time from its entry to its exit, one file per thread
(TRACE_FILE.<thread id>: no call is cut in two by another thread's). A call belongs to the swap when
its path lies in the swap folder. Each traced call's time also holds strace's own round
trip (both stops and the wake-ups between them, some ten microseconds), the same for a
call that does nothing: the median time of the trace's lseek calls, which do next to
nothing in the kernel, is taken off every swap call.

Prints one line of JSON: bytes written to and read from the swap files, how many files,
calls, the calls' time as traced, strace's time a call, the swap time with it taken off,
and the traced run's wall time. Exits with the command's exit code (2 when strace is
missing).

Usage: swap_io.py SWAP_FOLDER TRACE_FILE -- COMMAND [ARGS...]
Run with Debian's python3.
"""
import glob
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

CALLS = ("read", "write", "pread64", "pwrite64", "readv", "writev", "lseek", "openat",
         "close", "unlink", "unlinkat", "ftruncate", "fsync", "fdatasync")
BYTE_CALLS = {"read": "read", "pread64": "read", "readv": "read",
              "write": "written", "pwrite64": "written", "writev": "written"}

# "call(args) = result <seconds>", the result followed by "<path>" for calls that
# return a descriptor; strace -y writes each descriptor argument as "N</path>".
LINE = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+|\?)(.*)<(\d+\.\d+)>\s*$")
DESCRIPTOR = re.compile(r"^-?\d+<([^>]*)>")
NAMED = re.compile(r'"([^"]*)"')


def call_path(call, args):
    """The file a traced call works on, or ''."""
    if call in ("openat", "unlink", "unlinkat"):
        named = NAMED.search(args)
        return named.group(1) if named else ""
    held = DESCRIPTOR.match(args)
    return held.group(1) if held else ""


def trace_lines(trace):
    """The lines of every thread's trace file."""
    for name in sorted(glob.glob(glob.escape(trace) + ".*")):
        with open(name, errors="replace") as lines:
            yield from lines


def summary(trace, folder):
    folder = os.path.join(os.path.abspath(folder), "")
    totals = {"written": 0, "read": 0, "calls": 0, "traced_seconds": 0.0}
    files, seeks = set(), []
    for line in trace_lines(trace):
        m = LINE.match(line)
        if not m:
            continue  # a signal, an exit
        call, args, result, _, seconds = m.groups()
        seconds = float(seconds)
        if call == "lseek":
            seeks.append(seconds)
        if not call_path(call, args).startswith(folder):
            continue
        totals["calls"] += 1
        totals["traced_seconds"] += seconds
        if call == "openat":
            files.add(NAMED.search(args).group(1))
        if call in BYTE_CALLS and result.lstrip("-").isdigit() and int(result) > 0:
            totals[BYTE_CALLS[call]] += int(result)
    per_call = statistics.median(seeks) if seeks else 0.0
    totals["files"] = len(files)
    totals["strace_per_call"] = per_call
    totals["seconds"] = max(0.0, totals["traced_seconds"] - per_call * totals["calls"])
    return totals


def main(argv):
    if len(argv) < 4 or argv[2] != "--":
        sys.exit("usage: swap_io.py SWAP_FOLDER TRACE_FILE -- COMMAND [ARGS...]")
    folder, trace, command = argv[0], argv[1], argv[3:]
    if not shutil.which("strace"):
        print("strace is missing (scripts/install-deps.sh installs it)", file=sys.stderr)
        return 2
    start = time.perf_counter()
    code = subprocess.call(["strace", "-ff", "-qq", "-y", "-T", "--seccomp-bpf",
                            "-e", "trace=" + ",".join(CALLS), "-o", trace] + command)
    wall = time.perf_counter() - start
    totals = summary(trace, folder)
    totals["wall_seconds"] = wall
    print(json.dumps(totals))
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
