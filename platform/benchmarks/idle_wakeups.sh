#!/usr/bin/env bash
# How often the programs wake while they wait with nothing to do: ZOKI at its splash screen and
# at its menu (in a private tmux server), KRIL idle in its window (a private Xvfb) and QUELTA
# waiting for its first answer (in tmux). Each is left alone for SECONDS (default 20) and its
# context switches (voluntary and not, from /proc/PID/status, all threads) are counted; prints
# them as wakeups a second, with the core count and the load average before and after.
# Goal: at most 2 a second each.
# Usage: platform/benchmarks/idle_wakeups.sh [bin folder, default build/release/bin] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(realpath -m "${1:-$root/build/release/bin}")
seconds=${2:-20}
for tool in tmux Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
for program in zoki kril quelta; do
    [ -x "$bin/$program" ] || { echo "no $bin/$program: build the release preset" >&2; exit 2; }
done
work=$(mktemp -d)
socket="idle_wakeups_$$"
xvfb=
clean_up() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap clean_up EXIT
mkdir "$work/c"
printf 'set -g status off\n' >"$work/tmux.conf"

# The switches of every thread of a process, counted together.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
measure() {  # name pid
    sleep 1
    local start
    start=$(switches "$2")
    sleep "$seconds"
    awk -v n=$(($(switches "$2") - start)) -v s="$seconds" -v name="$1" \
        'BEGIN { printf "| %s | %.2f |\n", name, n / s }'
}
wait_for_pane() {  # text
    for _ in $(seq 1 200); do
        tmux -L "$socket" capture-pane -p | grep -q "$1" && return 0
        sleep 0.05
    done
    echo "never saw \"$1\"" >&2
    exit 1
}

echo "before: $("$root/scripts/benchmark_table.py" --conditions)"
echo "| program waiting | wakeups a second |"
echo "|---|---:|"

tmux -L "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 \
    "cd '$work/c' && DOSMACHINE='$work/machine' exec '$bin/zoki'"
wait_for_pane 'Press Any Key Continue'
zoki=$(tmux -L "$socket" display -p '#{pane_pid}')
measure "ZOKI at its splash screen" "$zoki"
tmux -L "$socket" send-keys Space
wait_for_pane 'Carte'
measure "ZOKI at its menu" "$zoki"
tmux -L "$socket" kill-server
socket="${socket}_quelta"

tmux -L "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 \
    "cd '$work/c' && DOSMACHINE='$work/machine' exec '$bin/quelta'"
wait_for_pane '?'
measure "QUELTA asking for its title" "$(tmux -L "$socket" display -p '#{pane_pid}')"
tmux -L "$socket" kill-server

exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
until [ -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=:$(head -1 "$work/display")
(cd "$work/c" && DOSDRIVE_C=. DOSMACHINE="$work/machine" exec "$bin/kril" </dev/null >/dev/null 2>&1) &
kril=$!
until xdotool search --onlyvisible --name '^KRIL$' >/dev/null 2>&1; do sleep 0.05; done
measure "KRIL idle in its window" "$kril"
kill "$kril"

echo "after: $("$root/scripts/benchmark_table.py" --conditions)"
