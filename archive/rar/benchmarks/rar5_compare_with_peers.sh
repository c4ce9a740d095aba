#!/usr/bin/env bash
# Whole-process extraction of the RAR 5 fixtures: tool "6" side by side with bsdtar and unar,
# each run many times by hyperfine (RUNS, default 100, after 10 warm-up runs; -N, no shell
# between, each into a fresh empty folder), medians with min and max; then the peak memory of
# each (maximum resident set size from /usr/bin/time -v). BEFORE=path/to/an/older/6 adds that
# build to each run. Volume sets are left out for bsdtar, which reads only the volume named.
# Run it under the machine's benchmark lock when others share the machine.
# Usage: archive/rar/benchmarks/rar5_compare_with_peers.sh [work folder]
set -euo pipefail
source_directory=$(cd "$(dirname "$0")/../../.." && pwd)
fixtures=$source_directory/test_support/fixtures/archives/rar
work=${1:-$(mktemp -d)}
tools=$source_directory/build/release/libexec/zokisuite
if [ ! -x "$tools/6" ]; then
    (cd "$source_directory" && cmake --preset release >/dev/null &&
        cmake --build --preset release -j8 --target extractor >/dev/null)
fi
export DOSMACHINE=$work/machine
mkdir -p "$work"
cd "$work"

# archive, and whether bsdtar reads it whole (not a volume set).
cases=(
    "Rar5.solid.rar yes"
    "la5_arm.rar yes"
    "la5_win32.rar yes"
    "rar5-subdirs.rar yes"
    "la5_multiarchive.part01.rar no"
    "unarc.part01.rar no"
)
: > rar5.md
echo "before: $("$source_directory/scripts/benchmark_table.py" --conditions)  " >> rar5.md
for entry in "${cases[@]}"; do
    read -r name bsdtar_reads <<<"$entry"
    archive=$fixtures/$name
    commands=(-n "tool 6" "$tools/6 x $archive out")
    if [ -n "${BEFORE:-}" ]; then commands+=(-n "before" "$BEFORE x $archive out"); fi
    if [ "$bsdtar_reads" = yes ]; then commands+=(-n "bsdtar" "bsdtar -xf $archive -C out"); fi
    commands+=(-n "unar" "unar -q -f -o out $archive")
    hyperfine -N -i --warmup 10 --runs "${RUNS:-100}" --prepare "sh -c 'rm -rf out && mkdir out'" \
        --export-json part.json "${commands[@]}" >/dev/null
    "$source_directory/scripts/benchmark_table.py" --title "$name" part.json >> rar5.md
    for tool in "tool 6" before bsdtar unar; do
        case $tool in
            "tool 6") line=("$tools/6" x "$archive" out) ;;
            before) [ -n "${BEFORE:-}" ] || continue
                    line=("$BEFORE" x "$archive" out) ;;
            bsdtar) [ "$bsdtar_reads" = yes ] || continue
                    line=(bsdtar -xf "$archive" -C out) ;;
            unar) line=(unar -q -f -o out "$archive") ;;
        esac
        peaks=()
        for run in 1 2 3 4 5; do
            rm -rf out && mkdir out
            /usr/bin/time -v -o time.txt "${line[@]}" >/dev/null 2>&1 || true
            peaks+=("$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)")
        done
        peak=$(printf '%s\n' "${peaks[@]}" | sort -n | sed -n 3p)
        echo "peak memory, $tool: $peak KB (median of 5)  " >> rar5.md
    done
    echo >> rar5.md
done
echo "after: $("$source_directory/scripts/benchmark_table.py" --conditions)" >> rar5.md
rm -rf out
cat rar5.md
