#!/usr/bin/env bash
# What a small extraction costs once the machine's extractions.log is full: the ZIP tool "3" on
# an archive of two small files, each run given a machine directory whose log holds 1 MB of
# records, timed by hyperfine (medians with min and max; the core count and the load average
# before and after). Each tool folder given is one command of the same hyperfine run, so an
# older build beside the new one shows what the log's trim costs it.
# Usage: machine/extractors/benchmarks/full_log.sh [tool folder...]
#   (default: build/release/libexec/zokisuite; RUNS sets the runs, default 300)
set -euo pipefail
source_directory=$(cd "$(dirname "$0")/../../.." && pwd)
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=("$source_directory/build/release/libexec/zokisuite")
command -v hyperfine >/dev/null || { echo "needs hyperfine" >&2; exit 2; }
command -v zip >/dev/null || { echo "needs zip" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
head -c 3000 /dev/urandom | base64 >"$work/files/one.txt"
head -c 3000 /dev/urandom | base64 >"$work/files/two.txt"
(cd "$work/files" && zip -q ../small.zip one.txt two.txt)
# 1 MB of records as the tools write them.
python3 - "$work/log" <<'PYTHON'
import sys
record = ("2027-01-04 03:00:00  3 -d -$ -e A:\\DISK{}.ZIP OUT\n"
          "  current directory C:\\ (host folder /home/me/disks)\n"
          "  Extracting: README.TXT\n  1 file(s) extracted\n  exit code 0\n")
text = "".join(record.format(i) for i in range(20000))
open(sys.argv[1], "w").write(text[:text.rfind("2027", 0, 1 << 20)])
PYTHON
commands=()
for index in "${!folders[@]}"; do
    tool=$(realpath "${folders[$index]}")/3
    [ -x "$tool" ] || { echo "no $tool: build the release preset" >&2; exit 2; }
    mkdir "$work/machine$index"
    cp "$work/log" "$work/machine$index/extractions.log"
    commands+=("env DOSMACHINE=$work/machine$index $tool -d -\$ -e $work/small.zip $work/out$index")
done
prepare="rm -rf"
for index in "${!folders[@]}"; do prepare+=" $work/out$index"; done
echo "before: $("$source_directory/scripts/benchmark_table.py" --conditions)"
hyperfine -N --warmup 5 --runs "${RUNS:-300}" --prepare "$prepare" --export-json "$work/full_log.json" \
    "${commands[@]}" >/dev/null
echo "after: $("$source_directory/scripts/benchmark_table.py" --conditions)"
"$source_directory/scripts/benchmark_table.py" --title "ZIP of two small files, the log full" \
    "$work/full_log.json"
