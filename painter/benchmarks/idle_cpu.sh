#!/usr/bin/env bash
# CPU used by KRIL sitting idle in its window (goal: at most 5% of one core): starts a private
# Xvfb display, runs the painter for a few seconds with nothing to do, reads its CPU time from
# /proc and ends both. Usage: painter/benchmarks/idle_cpu.sh [build directory] [seconds]
set -euo pipefail
build=${1:-build/release}
seconds=${2:-5}
kril=$(realpath "$build/bin/kril")
work=$(mktemp -d)
trap 'kill "$kril_pid" "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

display=$((150 + $$ % 100))
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -noreset -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done

mkdir -p "$work/c"
(cd "$work/c" && DISPLAY=":$display" DOSDRIVE_C="$work/c" DOSMACHINE="$work/machine" \
    exec "$kril" </dev/null >/dev/null 2>&1) &
kril_pid=$!
sleep 1  # set-up and the first frames

ticks() { awk '{print $14 + $15}' "/proc/$kril_pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hertz=$(getconf CLK_TCK)
awk -v used=$((after - before)) -v hz="$hertz" -v s="$seconds" \
    'BEGIN { printf "KRIL idle: %.1f%% of one core over %d s (goal <= 5%%)\n", 100 * used / hz / s, s }'
