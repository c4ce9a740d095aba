#!/usr/bin/env bash
# What the interpreter's start costs: `dos /C ver` alone, and ZOKI's start-up lines ("c:",
# "subst e: c:\", "subst>suba", "subst e: /d", "deltree -y c:\dos\kvt$$$.$$$>nul") run one after
# another by one sh, each interpreter joining a session this script opened as ZOKI opens its own.
# Every bin folder given is timed in the same hyperfine run (medians with min and max, the core
# count and the load average before and after), so an older build beside the new one shows the
# difference. Usage: machine/interpreter/benchmarks/start_up_lines.sh [bin folder...]
#   (default: build/release/bin; RUNS sets the runs, default 200)
set -euo pipefail
source_directory=$(cd "$(dirname "$0")/../../.." && pwd)
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=("$source_directory/build/release/bin")
command -v hyperfine >/dev/null || { echo "needs hyperfine" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c" "$work/machine/sessions"
cd "$work/c"
export DOSMACHINE=$work/machine
# A session of this shell's, which every interpreter hyperfine starts may join (its ancestor).
printf 'owner %s\nc %s\ndrive C\n' $$ "$work/c" >"$work/machine/sessions/$$.0"
export DOSSESSION=$work/machine/sessions/$$.0
versions=()
lines=()
for folder in "${folders[@]}"; do
    dos=$(realpath "$folder")/dos
    [ -x "$dos" ] || { echo "no $dos: build the release preset" >&2; exit 2; }
    versions+=("$dos /C ver")
    lines+=("sh -c '$dos /C c: && $dos /C \"subst e: c:\\\\\" && $dos /C \"subst>suba\" && \
$dos /C \"subst e: /d\" && $dos /C \"deltree -y c:\\\\dos\\\\kvt\$\$\$.\$\$\$>nul\" && rm suba'")
done
echo "before: $("$source_directory/scripts/benchmark_table.py" --conditions)"
hyperfine -N --warmup 10 --runs "${RUNS:-200}" --export-json "$work/ver.json" "${versions[@]}" \
    >/dev/null
hyperfine -N --warmup 5 --runs "${RUNS:-200}" --export-json "$work/lines.json" "${lines[@]}" \
    >/dev/null
echo "after: $("$source_directory/scripts/benchmark_table.py" --conditions)"
"$source_directory/scripts/benchmark_table.py" --title "dos /C ver" "$work/ver.json"
"$source_directory/scripts/benchmark_table.py" --title "the five start-up lines, one sh" \
    "$work/lines.json"
