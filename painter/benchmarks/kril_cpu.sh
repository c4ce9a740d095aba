#!/usr/bin/env bash
# KRIL's processor use in a real window at scale 2 (a private Xvfb of 1400x1100): idle, and while
# the desktop pointer moves over it 60 times a second. Prints each as a share of one core.
# Usage: painter/benchmarks/kril_cpu.sh [path/to/kril] [seconds]   (default: the release build)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
kril=$(realpath "${1:-$here/build/release/bin/kril}")
seconds=${2:-10}
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "needs $tool (Debian packages xvfb, xdotool)"; exit 2; }
done
[ -x "$kril" ] || { echo "no $kril: cmake --preset release && cmake --build --preset release"; exit 2; }

work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1400x1100x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $kril_pid $xvfb 2>/dev/null; rm -rf "$work"' EXIT
until [ -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=:$(head -1 "$work/display")
mkdir "$work/c"
(cd "$work/c" && DOSDRIVE_C=. DOSMACHINE="$work/machine" exec "$kril" </dev/null >/dev/null 2>&1) &
kril_pid=$!
until window=$(xdotool search --onlyvisible --name '^KRIL$' 2>/dev/null | head -1) && [ -n "$window" ]; do
    sleep 0.05
done
sleep 1
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')

ticks() { awk '{print $14 + $15}' "/proc/$kril_pid/stat"; }
per_second=$(getconf CLK_TCK)
share() { awk -v t="$1" -v s="$seconds" -v hz="$per_second" 'BEGIN {printf "%.1f%%", 100 * t / hz / s}'; }

start=$(ticks); sleep "$seconds"; idle=$(( $(ticks) - start ))

# One xdotool run moves the pointer round a circle in the painting box, a point a sixtieth.
moves=$(awk -v n=$((seconds * 60)) -v w="$window" 'BEGIN {
    for (s = 0; s < n; s++)
        printf "mousemove --window %s %d %d sleep 0.0167 ", w, 240 + 100 * cos(s / 20), 270 + 100 * sin(s / 20)
}')
start=$(ticks)
began=$(date +%s%N)
# shellcheck disable=SC2086
xdotool $moves
took=$(( $(date +%s%N) - began ))
moving=$(( $(ticks) - start ))
events=$(awk -v n=$((seconds * 60)) -v t="$took" 'BEGIN {printf "%.0f", n / (t / 1e9)}')
seconds=$(awk -v t="$took" 'BEGIN {printf "%.2f", t / 1e9}')

echo "window $geometry, $(nproc) cores"
echo "idle:            $(share $idle) of a core (goal: at most 2%)"
echo "pointer moving:  $(share $moving) of a core at $events events a second (goal: at most 25%)"
