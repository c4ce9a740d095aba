#!/usr/bin/env bash
# dosunpack on a 650 MB ISO 9660 image against bsdtar -xf and 7z x, side by side in one
# hyperfine run (the output folder made anew before each run), then each one's peak memory
# (maximum resident set from /usr/bin/time -v, the median of three runs). The image is made by
# genisoimage -R -J from a tree of real files copied from /usr/share and /usr/lib (up to 8 MB
# each, about 650 MB in all), in the work folder given (default: a new folder under $TMPDIR or
# /tmp; say where it lies when quoting the figures: tmpfs or a disk).
# Usage: archive/cd/benchmarks/iso_compare_with_peers.sh [work folder]
#   (the programs build's dosunpack, or DOSUNPACK=path; RUNS sets the runs, default 5;
#   SIZE_MB the tree's size, default 650; COPIES=2 puts the tree in the image twice, in two
#   folders, each file written twice (no records shared: bsdtar refuses folders whose records
#   two folders share), for twice the files: image-x2.iso)
set -euo pipefail
source_directory=$(cd "$(dirname "$0")/../../.." && pwd)
dosunpack=${DOSUNPACK:-$source_directory/build/programs/bin/dosunpack}
runs=${RUNS:-5}
size_mb=${SIZE_MB:-650}
copies=${COPIES:-1}
image=image.iso
[ "$copies" = 1 ] || image=image-x$copies.iso
table=$source_directory/scripts/benchmark_table.py
for program in hyperfine genisoimage bsdtar 7z /usr/bin/time; do
    command -v "$program" >/dev/null || { echo "needs $program" >&2; exit 2; }
done
[ -x "$dosunpack" ] || { echo "needs $dosunpack (cmake --build --preset programs)" >&2; exit 2; }
if [ $# -ge 1 ]; then
    work=$1
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"
if [ ! -f "$image" ]; then
    rm -rf tree && mkdir tree
    find /usr/share /usr/lib -type f -size -8M -readable -printf '%s %p\n' 2>/dev/null |
        sort -k2 > candidates.txt || true
    awk -v limit=$((size_mb * 1000000)) '{ total += $1; if (total > limit) exit; print substr($0, index($0, " ") + 1) }' \
        candidates.txt > files.txt
    rm candidates.txt
    tar -cf - --ignore-failed-read -T files.txt 2>/dev/null | tar -xf - -C tree
    grafts=(tree)
    if [ "$copies" != 1 ]; then
        grafts=(-no-cache-inodes -graft-points)
        for copy in $(seq "$copies"); do grafts+=("copy$copy/=tree"); done
    fi
    genisoimage -quiet -R -J -joliet-long -o "$image" "${grafts[@]}" 2>/dev/null
    rm -rf tree
fi
echo "image: $(stat -c %s "$image") bytes, $((copies * $(wc -l < files.txt))) files, in $(df --output=fstype . | tail -1) ($work)"
echo "before: $("$table" --conditions)"
hyperfine -N --warmup 1 --runs "$runs" --export-json iso.json --style none \
    --prepare "sh -c 'rm -rf out && mkdir out'" \
    --command-name "dosunpack" "$dosunpack -q $image -o out" \
    --command-name "bsdtar -xf" "bsdtar -xf $image -C out" \
    --command-name "7z x" "7z x -y -bd -bso0 -oout $image" >/dev/null
echo
"$table" --title "$((copies * size_mb)) MB ISO, $runs runs each" iso.json
echo
echo "| command | peak resident KB (median of 3) |"
echo "|---|---:|"
for command in "$dosunpack -q $image -o out" "bsdtar -xf $image -C out" \
    "7z x -y -bd -bso0 -oout $image"; do
    peaks=()
    for round in 1 2 3; do
        rm -rf out && mkdir out
        peaks+=("$(/usr/bin/time -v $command 2>&1 >/dev/null |
            awk -F': ' '/Maximum resident set size/ { print $2 }')")
    done
    median=$(printf '%s\n' "${peaks[@]}" | sort -n | sed -n 2p)
    name=${command%% *}
    echo "| \`${name##*/}\` | $median |"
done
rm -rf out
echo
echo "after: $("$table" --conditions)"
