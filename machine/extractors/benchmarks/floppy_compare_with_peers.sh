#!/usr/bin/env bash
# A floppy image unpacked by tool "2" against libdsk and mtools, the way one unpacks it without
# us: dsktrans to a raw disk, then mcopy -s of the raw disk. A 1.44 MB FAT disk (mkfs.fat +
# mcopy) is filled with about 1.3 MB of files from /usr/share/doc in folders, dsktrans writes
# it as TD0, IMD and CQM, and each image is unpacked by both ways side by side in one
# hyperfine run (the output folder made anew before each run). Printed: the core count and load
# average before and after, and per image a table of each way's min, median and max
# (scripts/benchmark_table.py over hyperfine's --export-json) with its median over tool 2's.
# Usage: machine/extractors/benchmarks/floppy_compare_with_peers.sh [tool folder]
#   (default: build/programs/libexec/zokisuite; RUNS sets the runs, default 50)
set -euo pipefail
source_directory=$(cd "$(dirname "$0")/../../.." && pwd)
tools=${1:-$source_directory/build/programs/libexec/zokisuite}
runs=${RUNS:-50}
for program in hyperfine dsktrans mkfs.fat mcopy; do
    command -v "$program" >/dev/null || { echo "needs $program" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
# Files of /usr/share/doc under 8.3 names, ten to a folder, up to about 1.3 MB.
total=0 count=0
while IFS= read -r file; do
    size=$(stat -c %s "$file")
    [ "$size" -gt 0 ] && [ "$size" -lt 100000 ] || continue
    [ $((total + size)) -lt 1300000 ] || break
    folder="$work/src/DIR$((count / 10))"
    mkdir -p "$folder"
    cp "$file" "$folder/F$count.DAT"
    total=$((total + size)) count=$((count + 1))
done < <(find /usr/share/doc -type f | sort)
mkfs.fat -C "$work/disk.img" 1440 >/dev/null
mcopy -s -i "$work/disk.img" "$work/src"/* ::/
table=$source_directory/scripts/benchmark_table.py
echo "$count files, $total bytes; before: $("$table" --conditions)"
cd "$work"
for type in tele imd copyqm; do
    dsktrans -itype raw -otype "$type" -format ibm1440 disk.img "disk.$type" >/dev/null 2>&1
    hyperfine -N --warmup 3 --runs "$runs" --export-json "$type.json" --style none \
        --prepare "rm -rf out raw.img" \
        --command-name "tool 2 on $type" "$tools/2 $work/disk.$type $work/out /e" \
        --prepare "sh -c 'rm -rf out raw.img && mkdir out'" \
        --command-name "dsktrans + mcopy on $type" \
        "sh -c 'dsktrans -itype $type -otype raw disk.$type raw.img >/dev/null 2>&1 && mcopy -s -n -i raw.img ::/ out/'" \
        >/dev/null
    echo
    "$table" --title "$type, $runs runs each" "$type.json"
done
echo
echo "after: $("$table" --conditions)"
