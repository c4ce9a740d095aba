#!/usr/bin/env bash
# Times dosunpack (release build) on ZOO archives against the programs that read them, unar and
# ZOO 2.10 itself, extracting the same archive to disk side by side with hyperfine, and gives
# each one's peak resident memory. The archives are ZOO's own, of about 30 MB of files: LZW
# (`zoo a`) and lh5 (`zoo ah`). Prints the core count, the load average before and after, and
# each command's minimum, median and maximum.
# ZOO is no Debian package: build it from its public-domain sources (github.com/troglobit/zoo:
# its src/ with -DLINUX -DZOO -DBIG_MEM and a config.h of the HAVE_ macros) and name it.
# Usage: archive/zoo/benchmarks/zoo_benchmark.sh ZOO-PROGRAM [build folder, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
zoo=$(realpath "$1")
build=$(realpath -m "${2:-$root/build/release}")
if [[ ! -x $build/bin/dosunpack ]]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build "$build" -j8 --target dosunpack
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/docs" "$work/src/data"
cd "$work/src"
for i in 1 2 3 4; do
    seq -f "line %g of the zoo member, with some words to repeat" $((i * 20000)) $((i * 20000 + 60000)) >"docs/TEXT$i.TXT"
done
for i in 1 2; do seq $((i * 1000000)) $((i * 1000000 + 400000)) >"data/NUMS$i.TXT"; done
for i in 1 2 3; do head -c 3000000 /dev/urandom >"data/NOISE$i.BIN"; done
for i in 1 2; do { head -c 500000 /dev/zero; seq 1 100000; head -c 500000 /dev/zero; } >"data/RUNS$i.BIN"; done
cp /usr/share/common-licenses/GPL-3 docs/GPL3.TXT
"$zoo" aq ../LZW.ZOO docs/* data/*
"$zoo" ahq ../LH5.ZOO docs/* data/*
cd "$work"
ls -l LZW.ZOO LH5.ZOO
for archive in LZW LH5; do
    echo "peak resident memory, $archive.ZOO (KB):"
    for command in "$build/bin/dosunpack --jobs 1 $archive.ZOO -o out" "unar -q -o out $archive.ZOO"; do
        rm -rf out && mkdir out
        /usr/bin/time -f "  %M  ${command%% *}" $command >/dev/null 2>"$work/time" || true
        tail -1 "$work/time"
    done
    rm -rf out && mkdir out
    (cd out && /usr/bin/time -f "  %M  zoo" "$zoo" xq "../$archive.ZOO" >/dev/null 2>"$work/time") || true
    tail -1 "$work/time"
    echo "before: $("$root/scripts/benchmark_table.py" --conditions)"
    hyperfine --warmup 1 --runs 10 --export-json "$work/$archive.json" \
        --prepare "rm -rf '$work/out' && mkdir '$work/out'" \
        -n dosunpack "'$build/bin/dosunpack' --jobs 1 '$work/$archive.ZOO' -o '$work/out'" \
        -n unar "unar -q -o '$work/out' '$work/$archive.ZOO'" \
        -n zoo "cd '$work/out' && '$zoo' xq '$work/$archive.ZOO'"
    echo "after: $("$root/scripts/benchmark_table.py" --conditions)"
    "$root/scripts/benchmark_table.py" --title "ZOO ($archive)" "$work/$archive.json"
done
