#!/usr/bin/env python3
"""How long ZOKI takes from its exec to the whole splash screen: the start-up's clean-up (its
command lines through the interpreter `dos`) and the splash drawn, until the splash's last text,
"Press Any Key Continue !", has reached the terminal. ZOKI runs in a pseudo-terminal of 80x25
with a fresh machine directory; the clock starts just before the fork and stops when that text
is read; ZOKI is then ended with Esc on the menu (or SIGTERM) and waited for, outside the clock.
Each bin folder given is timed in turn, run after run, so that all see the same load.
Writes one hyperfine-style JSON export (results: command, times, min, median, max, mean) that
scripts/benchmark_table.py prints as a table, with the core count and the load average before
and after.
With TMPDIR on a tmpfs (TMPDIR=/dev/shm) the machine directory is there too, so the flushes of
the substitution table (SUBST's own, two at every start) cost nothing: the figure then shows the
programs' starts and runs alone.
Goal: at most 10 ms.
Usage: front_end/benchmarks/splash_time.py [--runs N] [--json FILE] BIN_FOLDER...
"""
import argparse
import fcntl
import json
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAST_TEXT = b"Press Any Key Continue !"


def conditions():
    return subprocess.run([os.path.join(ROOT, "scripts", "benchmark_table.py"), "--conditions"],
                          capture_output=True, text=True, check=True).stdout.strip()


def read_until(fd, wanted, limit):
    seen = b""
    end = time.monotonic() + limit
    while wanted not in seen:
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise RuntimeError(f"never saw {wanted!r}")
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            raise RuntimeError(f"the terminal closed before {wanted!r}")
        if not chunk:
            raise RuntimeError(f"the terminal closed before {wanted!r}")
        seen = seen[-len(wanted):] + chunk
    return time.perf_counter()


def one_run(zoki, work):
    drive = os.path.join(work, "c")
    machine = os.path.join(work, "machine")
    environment = dict(os.environ, TERM="xterm", DOSMACHINE=machine)
    environment.pop("DOSSESSION", None)
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(drive)
        os.execve(zoki, [zoki], environment)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    try:
        seen = read_until(fd, LAST_TEXT, 10)
        os.write(fd, b"\r")  # past the splash to the menu, then Esc ends ZOKI
        time.sleep(0.05)
        os.write(fd, b"\x1b")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if os.waitpid(pid, os.WNOHANG)[0] == pid:
                pid = 0
                break
            if select.select([fd], [], [], 0.05)[0]:
                try:
                    os.read(fd, 65536)
                except OSError:
                    pass
    finally:
        if pid:
            os.kill(pid, signal.SIGTERM)
            os.waitpid(pid, 0)
        os.close(fd)
    return seen - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=100)
    parser.add_argument("--json", default="splash_time.json")
    parser.add_argument("bins", nargs="+")
    arguments = parser.parse_args()
    zokis = [os.path.join(os.path.realpath(b), "zoki") for b in arguments.bins]
    for zoki in zokis:
        if not os.access(zoki, os.X_OK):
            sys.exit(f"no {zoki}: build the release preset")
    work = tempfile.mkdtemp()
    try:
        os.mkdir(os.path.join(work, "c"))
        times = [[] for _ in zokis]
        print(f"before: {conditions()}")
        for _ in range(3):  # warm-up: the page cache and the machine directory made
            for zoki in zokis:
                one_run(zoki, work)
        for _ in range(arguments.runs):
            for index, zoki in enumerate(zokis):
                times[index].append(one_run(zoki, work))
        print(f"after: {conditions()}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    results = [{"command": f"{zoki} (exec to splash)", "times": t, "min": min(t), "max": max(t),
                "median": statistics.median(t), "mean": statistics.fmean(t)}
               for zoki, t in zip(zokis, times)]
    with open(arguments.json, "w") as exported:
        json.dump({"results": results}, exported)
    subprocess.run([os.path.join(ROOT, "scripts", "benchmark_table.py"), arguments.json],
                   check=True)


if __name__ == "__main__":
    main()
