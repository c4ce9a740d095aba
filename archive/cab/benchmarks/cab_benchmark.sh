#!/usr/bin/env bash
# Times dosunpack (release build) on cabinets against the peers that read them (cabextract,
# 7-Zip, bsdtar), extracting the same cabinet to disk side by side with hyperfine, and gives
# each one's peak resident memory. The cabinets are gcab's, of about 30 MB of files: one MSZIP
# folder, and one stored. Prints the core count, the load average before and after, and each
# command's minimum, median and maximum.
# Usage: archive/cab/benchmarks/cab_benchmark.sh [build folder, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(realpath -m "${1:-$root/build/release}")
if [[ ! -x $build/bin/dosunpack ]]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build "$build" -j8 --target dosunpack
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
cd "$work/src"
for i in 1 2 3 4; do
    seq -f "line %g of the cabinet member, with some words to repeat" $((i * 20000)) $((i * 20000 + 60000)) >"TEXT$i.TXT"
done
for i in 1 2; do seq $((i * 1000000)) $((i * 1000000 + 400000)) >"NUMS$i.TXT"; done
for i in 1 2 3; do head -c 3000000 /dev/urandom >"NOISE$i.BIN"; done
for i in 1 2; do { head -c 500000 /dev/zero; seq 1 100000; head -c 500000 /dev/zero; } >"RUNS$i.BIN"; done
gcab -cz ../MSZIP.CAB ./*
gcab -c ../STORED.CAB ./*
cd "$work"
ls -l MSZIP.CAB STORED.CAB
for cabinet in MSZIP STORED; do
    echo "peak resident memory, $cabinet.CAB (KB):"
    for command in "$build/bin/dosunpack --jobs 1 $cabinet.CAB -o out" \
        "cabextract -q -d out $cabinet.CAB" "7z x -y -oout $cabinet.CAB" "bsdtar -xf $cabinet.CAB -C out"; do
        rm -rf out && mkdir out
        /usr/bin/time -f "  %M  ${command%% *}" $command >/dev/null 2>"$work/time" || true
        tail -1 "$work/time"
    done
    echo "before: $("$root/scripts/benchmark_table.py" --conditions)"
    hyperfine --warmup 1 --runs 10 --export-json "$work/$cabinet.json" \
        --prepare "rm -rf '$work/out' && mkdir '$work/out'" \
        -n dosunpack "'$build/bin/dosunpack' --jobs 1 '$work/$cabinet.CAB' -o '$work/out'" \
        -n cabextract "cabextract -q -d '$work/out' '$work/$cabinet.CAB'" \
        -n 7z "7z x -y -o'$work/out' '$work/$cabinet.CAB' >/dev/null" \
        -n bsdtar "bsdtar -xf '$work/$cabinet.CAB' -C '$work/out'"
    echo "after: $("$root/scripts/benchmark_table.py" --conditions)"
    "$root/scripts/benchmark_table.py" --title "CAB ($cabinet)" "$work/$cabinet.json"
done
