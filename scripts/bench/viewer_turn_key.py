#!/usr/bin/python3
"""The image viewer's F7 (a quarter turn anticlockwise) on a photo, end to end, as a user
sees it: sorbinel runs on a private X server (Xvfb, under openbox) showing the photo;
once it has fallen idle, xdotool types F7 in its window, and the figure is the time from
the key until the viewer falls idle again (the turn, the new document and the redisplay
of the turned photo), read from the viewer's own processor time in /proc. A row of the
comparison table (scripts/bench/table.py) with no peer; also usable alone:

    /usr/bin/python3 scripts/bench/viewer_turn_key.py build/release/bin/sorbinel PHOTO

Prints one line per key press (seconds until idle, processor seconds used) and the
median seconds on its last line. Needs Xvfb, openbox and xdotool
(scripts/install-deps.sh).
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PRESSES = 3
POLL = 0.005           # seconds between looks at the viewer's processor time
IDLE = 0.6             # the viewer is idle once its processor time stands this long
BOUND = 60.0           # no step waits longer than this
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of the process so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def wait_idle(pid, since):
    """Waits until the processor time of pid has stood still for IDLE seconds: (the moment
    it last moved, the processor seconds used since `since`)."""
    start = cpu_seconds(pid)
    last_value, last_move = start, since
    while True:
        now = time.perf_counter()
        value = cpu_seconds(pid)
        if value != last_value:
            last_value, last_move = value, now
        if now - last_move >= IDLE:
            return last_move, value
        if now - since > BOUND:
            raise RuntimeError("the viewer did not fall idle")
        time.sleep(POLL)


def start_server():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0",
                               "1920x1200x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb reported no display")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def xdotool(env, *args):
    return subprocess.run(["xdotool"] + list(args), env=env, capture_output=True, text=True,
                          timeout=BOUND).stdout.strip()


def find_window(env, pattern):
    """The first visible window whose name matches (the viewer's title names the file
    shown), looked for again every 100 ms, as the X tests do."""
    until = time.perf_counter() + BOUND
    while time.perf_counter() < until:
        found = xdotool(env, "search", "--onlyvisible", "--name", pattern)
        if found:
            return found.splitlines()[0]
        time.sleep(0.1)
    ids = xdotool(env, "search", "--name", ".")
    names = [xdotool(env, "getwindowname", i) for i in ids.splitlines()]
    raise RuntimeError("the viewer's window did not come: windows %r" % names)


def main():
    viewer, photo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    home = tempfile.mkdtemp(prefix="tm_viewer_turn_")
    server, display = start_server()
    env = {k: v for k, v in os.environ.items() if not k.startswith(("DISPLAY", "LC_", "LANG"))}
    env.update(DISPLAY=display, HOME=home, LANG="C")
    manager = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    program = None
    try:
        program = subprocess.Popen([viewer, photo], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        window = find_window(env, re.escape(os.path.basename(photo)))
        xdotool(env, "windowactivate", "--sync", window)
        wait_idle(program.pid, time.perf_counter())
        figures = []
        for _ in range(PRESSES):
            before = cpu_seconds(program.pid)
            pressed = time.perf_counter()
            xdotool(env, "key", "F7")
            done, after = wait_idle(program.pid, pressed)
            figures.append(done - pressed)
            print("F7: %.3f s until idle, %.3f s of processor time" % (done - pressed, after - before))
        print("%.6f" % statistics.median(figures))
        return 0
    finally:
        for p in (program, manager, server):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
