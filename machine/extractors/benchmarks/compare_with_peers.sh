#!/usr/bin/env bash
# Extraction speed and peak memory of the extractor tools against the fastest peers on this
# machine, every format on archives made here of the same real files, side by side in one
# hyperfine run per format (medians), then one /usr/bin/time -v run of each for its peak memory.
# The same run times the floor: `cp -r` of a finished extraction (the tool's own, made just
# before, so in the page cache) onto the same file system, and prints the tool's median over the
# floor's: what writing the same tree costs with no archive to read at all.
#
# Usage: machine/extractors/benchmarks/compare_with_peers.sh [work folder] [format...]
#   formats: zip zip_stored arj lzh arc fat fat_small (default: all). The work folder keeps the archives
#   between runs (default: a new temporary folder).
#   BASELINE_TOOLS=FOLDER adds the tools of another build (its libexec/zokisuite: a commit
#   before a change) to each format's run, as "tool N, baseline".
#
# Tools it needs (Debian packages): hyperfine, zip, unzip, libarchive-tools (bsdtar), p7zip-full
# (7z), arj, arc, nomarch, jlha-utils (jlha, to write LZH), lhasa, dosfstools (mkfs.fat), mtools
# (mcopy), time. None of them is needed to build or test, so the dependency script leaves them
# out: apt-get install hyperfine zip unzip libarchive-tools p7zip-full arj arc nomarch \
#   jlha-utils lhasa dosfstools mtools time
# RAR (no free writer) and PAK (no writer at all) have no benchmark archive. Debian's arc 5.21
# finds a CRC error in one member of the archive it wrote itself (nomarch and tool 8 read it
# whole), so its exit code is not checked.
set -euo pipefail
source_directory=$(cd "$(dirname "$0")/../../.." && pwd)
work=${1:-$(mktemp -d)}
shift || true
formats=${*:-zip zip_stored arj lzh arc fat fat_small}
runs=${RUNS:-10}
tools=$source_directory/build/release/libexec/zokisuite
(cd "$source_directory" && cmake --preset release >/dev/null &&
    cmake --build --preset release -j8 --target extractor >/dev/null)
export DOSMACHINE=$work/machine
mkdir -p "$work"
cd "$work"
work=$(pwd)

# The files: 6,060 real files from /usr/share and /usr/lib (documentation, locale catalogues,
# pictures, shared libraries...; about 300 MB), taken evenly from the sorted list of those of
# 4 KB to 8 MB, under
# 8.3 names in 60 folders so that every format (ARC has no folders: its archive holds the
# first 20 folders flat) and DOS can hold them.
if [ ! -f tree/.made ]; then
    rm -rf tree flat
    python3 - <<'PYTHON'
import os, shutil
found = []
for top in ("/usr/share", "/usr/lib"):
    for root, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            try:
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                size = os.path.getsize(path)
            except OSError:
                continue
            if 4096 <= size < 8 << 20 and os.access(path, os.R_OK):
                found.append(path)
wanted = 6060
step = max(1, len(found) // wanted)
chosen = found[::step][:wanted]
os.makedirs("flat")
for index, path in enumerate(chosen):
    folder = "tree/DIR%02d" % (index // 101)
    os.makedirs(folder, exist_ok=True)
    target = "%s/F%04d.DAT" % (folder, index)
    shutil.copyfile(path, target)
    if index < 20 * 101:
        os.link(target, "flat/F%04d.DAT" % index)
open("tree/.made", "w").close()
PYTHON
fi

make_archives() {
    case $1 in
        zip) [ -f BIG.ZIP ] || (cd tree && zip -qr -6 ../BIG.ZIP DIR*) ;;
        zip_stored) [ -f STORED.ZIP ] || (cd tree && zip -qr -0 ../STORED.ZIP DIR*) ;;
        arj) [ -f BIG.ARJ ] || (cd tree && arj a -r -y -m1 -x.made ../BIG.ARJ >/dev/null) ;;
        lzh) [ -f BIG.LZH ] || (cd tree && jlha a ../BIG.LZH DIR* >/dev/null) ;;
        arc) [ -f BIG.ARC ] || (cd flat && arc aq ../BIG.ARC F*.DAT >/dev/null) ;;
        fat)
            # Large files: the whole tree on a 512 MB FAT16 disk.
            if [ ! -f BIG.IMG ]; then
                mkfs.fat -C -F 16 -n BENCH BIG.IMG 524288 >/dev/null
                mcopy -s -i BIG.IMG tree/DIR* ::/
            fi
            ;;
        fat_small)
            # A few thousand small files (the first 4 KB of each) on a 64 MB disk.
            if [ ! -f SMALL.IMG ]; then
                rm -rf small && mkdir small
                (cd tree && for d in DIR*; do
                    mkdir -p "../small/$d"
                    for f in "$d"/*; do head -c 4096 "$f" > "../small/$f"; done
                done)
                mkfs.fat -C -F 16 -n SMALL SMALL.IMG 65536 >/dev/null
                mcopy -s -i SMALL.IMG small/DIR* ::/
            fi
            ;;
    esac
}

# Each line: name, command (extracting into "out", which the preparation empties).
commands() {
    case $1 in
        zip) printf '%s\n' "tool 3|$tools/3 -d -\$ -e BIG.ZIP out" \
            'bsdtar|mkdir -p out && bsdtar -xf BIG.ZIP -C out' \
            'unzip|unzip -qo BIG.ZIP -d out' '7z|7z x -y -oout BIG.ZIP >/dev/null' ;;
        zip_stored) printf '%s\n' "tool 3|$tools/3 -d -\$ -e STORED.ZIP out" \
            'bsdtar|mkdir -p out && bsdtar -xf STORED.ZIP -C out' \
            'unzip|unzip -qo STORED.ZIP -d out' '7z|7z x -y -oout STORED.ZIP >/dev/null' ;;
        arj) printf '%s\n' "tool 4|$tools/4 x BIG.ARJ out -v -jv -jr" \
            'arj|mkdir -p out && cd out && arj x -y ../BIG.ARJ >/dev/null' \
            '7z|7z x -y -oout BIG.ARJ >/dev/null' ;;
        lzh) printf '%s\n' "tool 5|$tools/5 x BIG.LZH out" \
            'lhasa|mkdir -p out && lhasa xqw=out BIG.LZH' \
            'bsdtar|mkdir -p out && bsdtar -xf BIG.LZH -C out' \
            '7z|7z x -y -oout BIG.LZH >/dev/null' ;;
        arc) printf '%s\n' "tool 8|$tools/8 BIG.ARC out" \
            'arc|mkdir -p out && cd out && { arc xq ../BIG.ARC >/dev/null || true; }' \
            'nomarch|mkdir -p out && cd out && nomarch ../BIG.ARC >/dev/null' ;;
        fat) printf '%s\n' "tool 2|$tools/2 BIG.IMG out /e" \
            'mcopy|mkdir -p out && mcopy -s -n -i BIG.IMG ::/ out/' \
            '7z|7z x -y -oout BIG.IMG >/dev/null' ;;
        fat_small) printf '%s\n' "tool 2|$tools/2 SMALL.IMG out /e" \
            'mcopy|mkdir -p out && mcopy -s -n -i SMALL.IMG ::/ out/' \
            '7z|7z x -y -oout SMALL.IMG >/dev/null' ;;
    esac
}

echo "# $(date -u +%Y-%m-%d), runs: $runs; before: $("$source_directory/scripts/benchmark_table.py" --conditions)" > results.md
for format in $formats; do
    make_archives "$format"
    rm -rf out floor_tree
    bash -c "$(commands "$format" | head -n 1 | cut -d'|' -f2-)" >/dev/null
    mv out floor_tree
    arguments=()
    while IFS='|' read -r name command; do
        arguments+=(-n "$name" "$command")
    done < <(commands "$format"
        if [ -n "${BASELINE_TOOLS:-}" ]; then
            commands "$format" | head -n 1 |
                sed "s#^tool \([0-9]\)|#tool \1, baseline|#; s#$tools#$BASELINE_TOOLS#g"
        fi
        echo 'floor (cp -r)|cp -r floor_tree out')
    hyperfine --warmup 1 --runs "$runs" --prepare 'rm -rf out' --shell bash \
        --export-json "$format.json" "${arguments[@]}" >/dev/null
    case $format in
        fat) archive=BIG.IMG ;;
        fat_small) archive=SMALL.IMG ;;
        zip_stored) archive=STORED.ZIP ;;
        *) archive=BIG.${format^^} ;;
    esac
    {
        echo
        echo "## $format: $archive, $(stat -c %s "$archive") bytes"
        echo
        echo "| tool | min s | median s | max s | peak memory MB |"
        echo "|---|---|---|---|---|"
    } >> results.md
    while IFS='|' read -r name command; do
        figures=$(python3 -c "import json,sys; r=[x for x in json.load(open('$format.json'))['results'] if x['command']=='$name'][0]; print('%.3f | %.3f | %.3f' % (r['min'], r['median'], r['max']))")
        rm -rf out
        /usr/bin/time -v -o time.txt bash -c "$command" >/dev/null 2>&1 || true
        peak=$(awk '/Maximum resident/ {printf "%.1f", $6 / 1024}' time.txt)
        echo "| $name | $figures | $peak |" >> results.md
    done < <(commands "$format"
        if [ -n "${BASELINE_TOOLS:-}" ]; then
            commands "$format" | head -n 1 |
                sed "s#^tool \([0-9]\)|#tool \1, baseline|#; s#$tools#$BASELINE_TOOLS#g"
        fi
        echo 'floor (cp -r)|cp -r floor_tree out')
    ours=$(commands "$format" | head -n 1 | cut -d'|' -f1)
    python3 - "$format.json" "$ours" >> results.md <<'PYTHON'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours, floor = results[sys.argv[2]]["median"], results["floor (cp -r)"]["median"]
print("\n%s / floor: %.2f" % (sys.argv[2], ours / floor))
PYTHON
    rm -rf out floor_tree
done
echo "after: $("$source_directory/scripts/benchmark_table.py" --conditions)" >> results.md
cat results.md
