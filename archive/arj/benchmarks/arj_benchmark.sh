#!/usr/bin/env bash
# Times the ARJ reader against Debian's arj extracting the same large method-1 archive (about
# 64 MB of programs and text), side by side with hyperfine: the bare reader (a measuring driver)
# and the whole tool "4" as ZOKI runs it. Builds the release preset first. Prints the core count,
# the load average before and after, and each command's minimum, median and maximum.
# Usage: archive/arj/benchmarks/arj_benchmark.sh [METHOD]   (default 1)
set -euo pipefail
cd "$(dirname "$0")/../../.."
method=${1:-1}
cmake --preset release >/dev/null
cmake --build --preset release -j8 --target arj_extract_driver extractor >/dev/null
driver=$PWD/build/release/benchmarks/arj_extract_driver
tool=$PWD/build/release/libexec/zokisuite/4

work=$(mktemp -d /tmp/arj_benchmark.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/source"
# Real files of mixed kinds: programs, libraries and documentation text, about 64 MB in all.
total=0
while IFS= read -r -d '' file; do
    size=$(stat -c %s "$file")
    [ "$size" -gt 4000000 ] && continue
    cp "$file" "$work/source/$(printf '%05d' $((total % 99991)))_$(basename "$file")" 2>/dev/null || continue
    total=$((total + size))
    [ "$total" -gt 64000000 ] && break
done < <(find /usr/bin /usr/share/doc /usr/lib/x86_64-linux-gnu -maxdepth 2 -type f -print0 2>/dev/null)
(cd "$work/source" && arj a -m"$method" -y ../big.arj '*' >/dev/null)
ls -l "$work/big.arj"
mkdir -p "$work/c"
ln "$work/big.arj" "$work/c/BIG.ARJ"

echo "before: $(scripts/benchmark_table.py --conditions)"
hyperfine --warmup 1 --runs 5 --export-json "$work/arj.json" \
    --prepare "rm -rf $work/out && mkdir $work/out" \
    --command-name "arj x (method $method)" "arj x -y $work/big.arj $work/out/ >/dev/null" \
    --command-name "our reader (method $method)" "$driver $work/big.arj $work/out" \
    --command-name "tool 4 (method $method)" \
    "cd $work/c && rm -rf OUT && DOSDRIVE_C=$work/c DOSMACHINE=$work/machine $tool x BIG.ARJ OUT -v -jv -jr >/dev/null"
echo "after: $(scripts/benchmark_table.py --conditions)"
scripts/benchmark_table.py --title "ARJ method $method" "$work/arj.json"
