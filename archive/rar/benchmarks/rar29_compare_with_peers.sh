#!/usr/bin/env bash
# Whole-process extraction of the RAR 2.9 fixtures: tool "6" side by side with unar, and with
# bsdtar where it can (non-solid archives), each run many times by hyperfine (RUNS, default
# 100, after 10 warm-up runs); then the peak memory of each (maximum resident set size from
# /usr/bin/time -v). Run it under the machine's benchmark lock when others share the machine.
# Usage: archive/rar/benchmarks/rar29_compare_with_peers.sh [work folder]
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

# archive, and whether bsdtar reads it (libarchive refuses solid RAR 2.9 and fails on two more).
# la_compress_best holds a link, which tool 6 refuses (exit code 1): failures are not fatal.
cases=(
    "la_ppmd_lzss_conversion.rar no"
    "Rar.Audio_program.rar yes"
    "la_filter.rar yes"
    "la_multi_lzss_blocks.rar no"
    "Rar4.rar yes"
    "Rar.solid.rar no"
    "la_compress_best.rar yes"
)
: > rar29.md
echo "before: $("$source_directory/scripts/benchmark_table.py" --conditions)  " >> rar29.md
for entry in "${cases[@]}"; do
    read -r name bsdtar_reads <<<"$entry"
    archive=$fixtures/$name
    # Each tool as its own process (-N: no shell between), into a fresh, empty folder "out".
    commands=(-n "tool 6" "$tools/6 x $archive out"
              -n "unar" "unar -q -f -o out $archive")
    if [ "$bsdtar_reads" = yes ]; then
        commands+=(-n "bsdtar" "bsdtar -xf $archive -C out")
    fi
    hyperfine -N -i --warmup 10 --runs "${RUNS:-100}" --prepare "sh -c 'rm -rf out && mkdir out'" \
        --export-json part.json "${commands[@]}" >/dev/null
    "$source_directory/scripts/benchmark_table.py" --title "$name" part.json >> rar29.md
    for tool in "tool 6" unar bsdtar; do
        case $tool in
            "tool 6") line=("$tools/6" x "$archive" out) ;;
            unar) line=(unar -q -f -o out "$archive") ;;
            bsdtar) [ "$bsdtar_reads" = yes ] || continue
                    line=(bsdtar -xf "$archive" -C out) ;;
        esac
        rm -rf out && mkdir out
        /usr/bin/time -v -o time.txt "${line[@]}" >/dev/null 2>&1 || true
        peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
        echo "peak memory, $tool: $peak KB  " >> rar29.md
    done
    echo >> rar29.md
done
echo "after: $("$source_directory/scripts/benchmark_table.py" --conditions)" >> rar29.md
rm -rf out
cat rar29.md
