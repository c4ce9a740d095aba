#!/usr/bin/env bash
# Times dosunpack over a collection of a few hundred archives and floppy images against a loop
# of Debian's unar over the archives it reads, side by side with hyperfine: dosunpack with one
# job, with --jobs set to the number of cores, and `find ... -exec unar` (the same files out;
# unar reads no disk image, so the images are left out of its loop). Prints the core count, the
# load average before and after, and the minimum, median, mean and maximum of each, and the
# speed-up of the jobs from the medians and from the minimums. The two dosunpack commands take
# turns (runs rounds after one to warm up); the unar loop, which takes some ten seconds a run,
# runs at most 5 times.
# The collection is made here from real files of the host (C headers, programs and libraries),
# each archive holding some hundreds of kilobytes, with zip, arj, arc, jlha and mtools.
# Usage: host_tools/dosunpack/benchmarks/collection_benchmark.sh [dosunpack, default
#        build/release/bin/dosunpack] [archives, default 300] [runs, default 10]
# With BASELINE_DOSUNPACK=PROGRAM another build's dosunpack (a commit before a change) takes its
# turns in the same rounds, with one job and with as many as cores.
# With COLLECTION_TREE=FOLDER the collection is made there and kept (and used again when there),
# for profiling one run by hand.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
dosunpack=$(realpath -m "${1:-$root/build/release/bin/dosunpack}")
count=${2:-300}
runs=${3:-10}
if [[ ! -x $dosunpack ]]; then
    echo "no $dosunpack: build the release preset first" >&2
    exit 2
fi
for tool in zip arj arc jlha mformat mcopy unar hyperfine; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
if [[ -n ${COLLECTION_TREE:-} ]]; then
    work=$(realpath -m "$COLLECTION_TREE")
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
cores=$(nproc)

make_tree() {
    # A pool of real files, each given a DOS name: text that packs well and programs that pack less.
    mkdir "$work/pool"
    n=0
    while IFS= read -r file; do
        n=$((n + 1))
        case $file in
            /usr/include/*) ext=H ;;
            *) ext=BIN ;;
        esac
        cp "$file" "$work/pool/$(printf 'F%05d' "$n").$ext"
    done < <({
        # sed reads its whole input (head would end early and break sort's pipe, which under
        # pipefail would end the block before the programs are listed).
        find /usr/include -type f -size +8k -size -120k | sort | sed -n '1,1500p'
        find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size +20k -size -150k |
            sort | sed -n '1,500p'
    } 2>/dev/null)
    pool=("$work"/pool/*)
    headers=("$work"/pool/*.H)
    programs=("$work"/pool/*.BIN)
    echo "pool: ${#pool[@]} files (${#headers[@]} headers, ${#programs[@]} programs and" \
        "libraries), $(du -sh "$work/pool" | cut -f1)"
    if [[ ! -e ${headers[0]} || ! -e ${programs[0]} || ${#programs[@]} -lt 100 ]]; then
        echo "the pool must hold both C headers and at least 100 programs and libraries" >&2
        exit 2
    fi

    # Archive i holds about 400 KB of the pool, taken in turn; the formats go round.
    mkdir "$work/tree"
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
        folder="$work/tree/set$((i / 50))"
        mkdir -p "$folder"
        name=$(printf 'A%04d' "$i")
        (
            cd "$work/pool"
            case $((i % 5)) in
                0) zip -q -9 "$folder/$name.ZIP" "${members[@]}" ;;
                1) arj a -y -i "$folder/$name.ARJ" "${members[@]}" >/dev/null ;;
                2) arc a "$folder/$name.ARC" "${members[@]}" >/dev/null ;;
                3) jlha -aq "$folder/$name.LZH" "${members[@]}" >/dev/null ;;
                4)
                    mformat -C -f 1440 -i "$folder/$name.IMG" ::
                    mcopy -i "$folder/$name.IMG" "${members[@]}" ::
                    ;;
            esac
        )
    done
    rm -rf "$work/pool"
}
[[ -d $work/tree ]] || make_tree
echo "tree: $count archives and images, $(du -sh "$work/tree" | cut -f1); $cores cores"

out="$work/out"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# The dosunpack commands are run in turn, one run each per round, the first of them
# changing from round to round: every run leaves a few thousand files that the next one's
# --prepare removes, and ext4 without a journal makes new files more slowly while many were
# removed in the last minutes, so that a command whose runs all came after the other's would
# be measured on a fuller history. dosunpack is started without a shell in between (-N); it
# makes the destination itself.
one=("dosunpack --jobs 1" "'$dosunpack' --jobs 1 '$work/tree' -o '$out'")
many=("dosunpack --jobs $cores" "'$dosunpack' --jobs $cores '$work/tree' -o '$out'")
names=("${one[0]}" "${many[0]}")
lines=("${one[1]}" "${many[1]}")
if [[ -n ${BASELINE_DOSUNPACK:-} ]]; then
    names+=("baseline --jobs 1" "baseline --jobs $cores")
    lines+=("'$BASELINE_DOSUNPACK' --jobs 1 '$work/tree' -o '$out'"
        "'$BASELINE_DOSUNPACK' --jobs $cores '$work/tree' -o '$out'")
fi
: >"$work/runs.tsv"
for ((round = 0; round <= runs; round++)); do
    order=()
    for ((i = 0; i < ${#names[@]}; i++)); do
        k=$(((i + round) % ${#names[@]}))
        order+=(-n "${names[k]}" "${lines[k]}")
    done
    hyperfine -N --runs 1 --style none --export-json "$work/round.json" \
        --prepare "rm -rf '$out'" "${order[@]}" >/dev/null
    # Round 0 only warms up. Each result's command, then its user and system time, then
    # its one time in the "times" list.
    ((round == 0)) || awk '
        /"command":/ { name = $0; sub(/^[^:]*: "/, "", name); sub(/",?$/, "", name) }
        /"user":/ { user = $2 + 0 }
        /"system":/ { kernel = $2 + 0 }
        /"times":/ { getline; printf "%s\t%s\t%s\t%s\n", name, $1 + 0, user, kernel }
    ' "$work/round.json" >>"$work/runs.tsv"
done
hyperfine --warmup 1 --runs "$((runs < 5 ? runs : 5))" --export-csv "$work/unar.csv" \
    --prepare "rm -rf '$out' && mkdir '$out'" \
    -n "find -exec unar (no images)" \
    "find '$work/tree' -type f ! -name '*.IMG' -exec unar -q -f -D -o '$out' {} \\;"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# One line per command: name, min, median, mean, max, user, system (seconds).
summary() {
    grep -F "$1"$'\t' "$work/runs.tsv" | sort -t$'\t' -k2,2g | awk -F'\t' '
        { time[NR] = $2; sum += $2; user += $3; kernel += $4 }
        END {
            median = NR % 2 ? time[(NR + 1) / 2] : (time[NR / 2] + time[NR / 2 + 1]) / 2
            printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", $1, time[1], median, sum / NR, time[NR],
                user / NR, kernel / NR
        }'
}
{
    echo "| $cores cores | min | median | mean | max | user | system |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    {
        for name in "${names[@]}"; do summary "$name"; done
        # hyperfine's CSV: command,mean,stddev,median,user,system,min,max.
        tail -n +2 "$work/unar.csv" | awk -F, '{ printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\n",
            $1, $7, $4, $2, $8, $5, $6 }'
    } | awk -F'\t' '{ printf "| `%s` | %.3f s | %.3f s | %.3f s | %.3f s | %.3f s | %.3f s |\n",
        $1, $2, $3, $4, $5, $6, $7 }'
    { summary "${one[0]}"; summary "${many[0]}"; } | awk -F'\t' -v cores="$cores" '
        NR == 1 { median = $3; min = $2 }
        NR == 2 { printf "\n--jobs %d against --jobs 1: %.1f times as fast by the medians,", cores, median / $3
                  printf " %.1f by the minimums (0.7 times the cores: %.1f)\n", min / $2, 0.7 * cores }'
} | tee "$work/table.md"
