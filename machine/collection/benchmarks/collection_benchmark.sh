#!/usr/bin/env bash
# dosunpack on a collection: a tree of a few hundred archives made here from real files (ZIP,
# ARJ and ARC by Debian's zip, arj and arc; the LZH fixtures; FAT images by mkfs.fat + mcopy),
# unpacked with one job and with one job a core, side by side with `find ... -exec unar` over
# the formats unar reads (hyperfine, medians). Prints the core count with the figures.
# Usage: machine/collection/benchmarks/collection_benchmark.sh [path/to/dosunpack] [archives]
set -euo pipefail
here=$(cd "$(dirname "$0")/../../.." && pwd)
dosunpack=$(realpath "${1:-$here/build/release/bin/dosunpack}")
count=${2:-100}
for tool in hyperfine zip arj arc unar mkfs.fat mcopy; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install_dependencies.sh)"; exit 2; }
done
[ -x "$dosunpack" ] || { echo "no $dosunpack: cmake --preset release && cmake --build --preset release"; exit 2; }
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Real files to pack: documentation and small libraries, a few hundred kilobytes an archive.
mapfile -t sources < <(find /usr/share/doc /usr/share/man -type f -size +2k -size -200k 2>/dev/null | sort | head -n $((count * 6)))
tree="$work/collection"
mkdir -p "$tree/zip" "$tree/arj" "$tree/arc" "$tree/lzh" "$work/images"
for ((n = 0; n < count; n++)); do
    files=("${sources[@]:$((n * 6)):6}")
    mkdir -p "$work/pack"
    rm -f "$work/pack"/*
    for f in "${files[@]}"; do cp "$f" "$work/pack/$(basename "$f" | tr -c 'A-Za-z0-9.\n' '_' | cut -c1-8).$n" 2>/dev/null || true; done
    (cd "$work/pack" && zip -q "$tree/zip/p$n.zip" ./* && arj a -y -e "$tree/arj/p$n.arj" ./* >/dev/null)
    if ((n < count * 6 / 10)); then (cd "$work/pack" && arc a "$tree/arc/p$n.arc" ./* >/dev/null 2>&1 || true); fi
    if ((n < count / 10)); then
        image="$work/images/disk$n.img"
        mkfs.fat -C "$image" 1440 >/dev/null
        mcopy -i "$image" "$work/pack"/* ::/ 2>/dev/null || true
    fi
done
fixtures="$here/../shared/fixtures/archives/lzh"
if [ -d "$fixtures" ]; then
    n=0
    while IFS= read -r archive; do
        for copy in 1 2 3 4; do cp "$archive" "$tree/lzh/l$n-$copy.lzh"; done
        n=$((n + 1))
    done < <(find "$fixtures" -name '*.lzh' | sort)
fi
archives=$(find "$tree" -type f | wc -l)
bytes=$(du -sb "$tree" | cut -f1)
echo "collection: $archives archives, $bytes bytes ($cores cores)"

hyperfine --warmup 1 --runs 5 --export-markdown "$work/table.md" \
    --prepare "rm -rf '$work/out'" \
    -n "dosunpack --jobs 1" "'$dosunpack' --jobs 1 '$tree' -o '$work/out'" \
    -n "dosunpack --jobs $cores" "'$dosunpack' --jobs $cores '$tree' -o '$work/out'" \
    -n "find -exec unar" "find '$tree' -type f -exec unar -q -f -o '$work/out' {} \\;" || true
cat "$work/table.md"

# The images too (unar reads no disk image): ours alone.
cp "$work/images"/* "$tree/" 2>/dev/null || true
hyperfine --warmup 1 --runs 5 --prepare "rm -rf '$work/out'" \
    -n "dosunpack --jobs $cores, with $(ls "$work/images" | wc -l) FAT images" \
    "'$dosunpack' --jobs $cores '$tree' -o '$work/out'"
