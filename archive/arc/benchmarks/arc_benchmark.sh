#!/usr/bin/env bash
# Times our ARC reader (arc_unpack, release build) against Debian's arc 5.21 and nomarch
# extracting the same large archive to disk, side by side with hyperfine. Prints the core count,
# the load average before and after, and each command's minimum, median and maximum.
# Usage: archive/arc/benchmarks/arc_benchmark.sh [build folder, default
# build/release] [squash]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(realpath -m "${1:-$root/build/release}")
mode=${2:-crunch}
if [[ ! -x $build/benchmarks/arc_unpack ]]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build "$build" -j8 --target arc_unpack
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
cd "$work/src"
# About 30 MB: text that crunches well, numbers, noise that stays stored, and runs.
for i in 1 2 3 4; do
    seq -f "line %g of the archive member, with some words to repeat" $((i * 20000)) $((i * 20000 + 60000)) >"TEXT$i.TXT"
done
for i in 1 2; do seq $((i * 1000000)) $((i * 1000000 + 400000)) >"NUMS$i.TXT"; done
for i in 1 2 3; do head -c 3000000 /dev/urandom >"NOISE$i.BIN"; done
for i in 1 2; do { head -c 500000 /dev/zero; seq 1 100000; head -c 500000 /dev/zero; } >"RUNS$i.BIN"; done
if [[ $mode == squash ]]; then arc aq ../BIG.ARC ./* >/dev/null; else arc a ../BIG.ARC ./* >/dev/null; fi
cd "$work"
ls -l BIG.ARC
arc v BIG.ARC | tail -n +3 | head -n -2 | awk '{print $1, $3}' | sort -k2 | uniq -f1 -c
mkdir out
echo "before: $("$root/scripts/benchmark_table.py" --conditions)"
hyperfine --warmup 1 --runs 10 --export-json "$work/arc.json" \
    --prepare "rm -rf '$work/out' && mkdir '$work/out'" \
    -n arc "cd '$work/out' && arc xo ../BIG.ARC" \
    -n nomarch "cd '$work/out' && nomarch ../BIG.ARC" \
    -n arc_unpack "'$build/benchmarks/arc_unpack' '$work/BIG.ARC' '$work/out'"
echo "after: $("$root/scripts/benchmark_table.py" --conditions)"
"$root/scripts/benchmark_table.py" --title "ARC ($mode)" "$work/arc.json"
