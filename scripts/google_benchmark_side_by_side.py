#!/usr/bin/env python3
# Runs two builds of one Google Benchmark program in turn (before, after; after, before; ...),
# ROUNDS rounds, so that a change of load on a shared machine falls on both alike, and prints a
# markdown table: per benchmark the CPU time's median (min-max) in ms for each and the ratio of
# the medians, with the core count and the load average.
# Usage: scripts/google_benchmark_side_by_side.py BEFORE AFTER ROUNDS [benchmark flags...]
import json
import os
import statistics
import subprocess
import sys


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: google_benchmark_side_by_side.py BEFORE AFTER ROUNDS [benchmark flags...]")
    before, after, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    flags = sys.argv[4:]
    load_before = open("/proc/loadavg").read().split()[:3]
    times = {"before": {}, "after": {}}
    for round_number in range(rounds):
        order = [("before", before), ("after", after)]
        if round_number % 2:
            order.reverse()
        for name, program in order:
            out = subprocess.run([program, "--benchmark_format=json", "--benchmark_min_time=0.2"]
                                 + flags, capture_output=True, text=True, check=True).stdout
            for bench in json.loads(out)["benchmarks"]:
                times[name].setdefault(bench["name"], []).append(bench["cpu_time"] / 1e6)
    load_after = open("/proc/loadavg").read().split()[:3]
    print(f"{os.cpu_count()} cores, {rounds} rounds, load average {' '.join(load_before)} "
          f"before, {' '.join(load_after)} after")
    print("| benchmark | before ms | after ms | after / before |")
    print("|---|---:|---:|---:|")
    for name, first in times["before"].items():
        second = times["after"].get(name, [])
        if not second:
            continue
        a, b = statistics.median(first), statistics.median(second)
        print(f"| {name} | {a:.3f} ({min(first):.3f}-{max(first):.3f}) | "
              f"{b:.3f} ({min(second):.3f}-{max(second):.3f}) | {b / a:.3f} |")


if __name__ == "__main__":
    main()
