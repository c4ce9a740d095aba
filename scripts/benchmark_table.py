#!/usr/bin/env python3
"""Prints hyperfine's JSON exports as one Markdown table each: every command's minimum, median
and maximum (and mean) in seconds, and its median over the first command's, so that a figure is
never read from one run or from the mean alone. `--conditions` prints the core count and the
load average instead, for the scripts to print before and after their runs.

    scripts/benchmark_table.py --conditions
    scripts/benchmark_table.py [--title TEXT] RESULTS.json...
"""
import json
import os
import sys


def conditions():
    with open("/proc/loadavg") as loadavg:
        load = " ".join(loadavg.read().split()[:3])
    return f"{os.cpu_count()} cores, load average {load}"


def table(path, title):
    with open(path) as exported:
        results = json.load(exported)["results"]
    lines = []
    if title:
        lines.append(f"### {title}")
    lines.append("| command | min s | median s | max s | mean s | median / first |")
    lines.append("|---|---:|---:|---:|---:|---:|")
    first = results[0]["median"]
    for result in results:
        lines.append(
            "| `{}` | {:.4f} | {:.4f} | {:.4f} | {:.4f} | {:.2f} |".format(
                result["command"], result["min"], result["median"], result["max"],
                result["mean"], result["median"] / first))
    return "\n".join(lines)


def main(arguments):
    if arguments[:1] == ["--conditions"]:
        print(conditions())
        return 0
    title = None
    if arguments[:1] == ["--title"]:
        title, arguments = arguments[1], arguments[2:]
    if not arguments:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    print("\n\n".join(table(path, title) for path in arguments))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
