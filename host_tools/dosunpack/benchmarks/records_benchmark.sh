#!/usr/bin/env bash
# Times dosunpack --test against Debian's lsar -t (unar) and 7z t over the same archives, and
# unpacking with --hash against unpacking alone, side by side with hyperfine. The archives are
# made here from real files of the host (C headers, programs and libraries), about 400 KB of
# them in each, by zip, arj and jlha in turn (the formats all three tools read).
# Usage: host_tools/dosunpack/benchmarks/records_benchmark.sh [dosunpack, default
#        build/release/bin/dosunpack] [archives, default 60] [runs, default 10]
# Prints the core count and load average before and after, and one table each
# (scripts/benchmark_table.py): the tests, every tool started once per archive, and dosunpack
# also once over the whole folder; and unpacking the folder with one job, alone, with a report,
# and with a report and each --hash, then with a job a core, with a report, without and with
# --hash sha256. With RECORDS_TREE=FOLDER the archives are made there and kept (and used again
# when there), for profiling by hand.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
dosunpack=$(realpath -m "${1:-$root/build/release/bin/dosunpack}")
count=${2:-60}
runs=${3:-10}
if [[ ! -x $dosunpack ]]; then
    echo "no $dosunpack: build the release preset first" >&2
    exit 2
fi
for tool in zip arj jlha lsar 7z hyperfine; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
if [[ -n ${RECORDS_TREE:-} ]]; then
    work=$(realpath -m "$RECORDS_TREE")
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
table="$root/scripts/benchmark_table.py"

make_tree() {
mkdir "$work/pool" "$work/tree"
n=0
while IFS= read -r file; do
    n=$((n + 1))
    case $file in /usr/include/*) ext=H ;; *) ext=BIN ;; esac
    cp "$file" "$work/pool/$(printf 'F%05d' "$n").$ext"
done < <({
    find /usr/include -type f -size +8k -size -120k | sort | sed -n '1,600p'
    find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size +20k -size -150k |
        sort | sed -n '1,200p'
} 2>/dev/null)
pool=("$work"/pool/*)
next=0
for ((i = 0; i < count; i++)); do
    members=()
    size=0
    while ((size < 400000)); do
        file=${pool[next % ${#pool[@]}]}
        next=$((next + 1))
        members+=("$(basename "$file")")
        size=$((size + $(stat -c %s "$file")))
    done
    name=$(printf 'A%04d' "$i")
    (
        cd "$work/pool"
        case $((i % 3)) in
            0) zip -q -9 "$work/tree/$name.ZIP" "${members[@]}" ;;
            1) arj a -y -i "$work/tree/$name.ARJ" "${members[@]}" >/dev/null ;;
            2) jlha -aq "$work/tree/$name.LZH" "${members[@]}" >/dev/null ;;
        esac
    )
done
rm -rf "$work/pool"
}
[[ -d $work/tree ]] || make_tree
echo "tree: $count archives (ZIP, ARJ, LZH), $(du -sh "$work/tree" | cut -f1)"
echo "before: $("$table" --conditions)"

each="find '$work/tree' -type f -exec"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/test.json" \
    -n "dosunpack --test, once per archive" "$each '$dosunpack' --test -q {} \\;" \
    -n "lsar -t, once per archive" "$each lsar -t {} \\;" \
    -n "7z t, once per archive" "$each 7z t -bso0 -bsp0 {} \\;" \
    -n "dosunpack --test --jobs 1, the folder" "'$dosunpack' --test -q --jobs 1 '$work/tree'" \
    >/dev/null
out="$work/out"
cores=$(nproc)
hyperfine --warmup 1 --runs "$runs" --export-json "$work/hash.json" --prepare "rm -rf '$out'" \
    -n "unpack" "'$dosunpack' -q --jobs 1 '$work/tree' -o '$out'" \
    -n "unpack, report" "'$dosunpack' -q --jobs 1 '$work/tree' -o '$out' --report '$work/r'" \
    -n "unpack, report, --hash sha256" \
    "'$dosunpack' -q --jobs 1 '$work/tree' -o '$out' --report '$work/r' --hash sha256" \
    -n "unpack, report, --hash sha1" \
    "'$dosunpack' -q --jobs 1 '$work/tree' -o '$out' --report '$work/r' --hash sha1" \
    -n "unpack, report, --hash md5" \
    "'$dosunpack' -q --jobs 1 '$work/tree' -o '$out' --report '$work/r' --hash md5" \
    -n "unpack, report, --jobs $cores" \
    "'$dosunpack' -q --jobs $cores '$work/tree' -o '$out' --report '$work/r'" \
    -n "unpack, report, --jobs $cores, --hash sha256" \
    "'$dosunpack' -q --jobs $cores '$work/tree' -o '$out' --report '$work/r' --hash sha256" \
    >/dev/null
echo "after: $("$table" --conditions)"
"$table" --title "--test against lsar -t and 7z t" "$work/test.json"
"$table" --title "--hash against unpacking alone" "$work/hash.json"
