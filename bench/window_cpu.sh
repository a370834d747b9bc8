#!/bin/bash
# The window player's processor time: the built-in show in a real window on a private X
# server (Xvfb) with SDL's file audio driver standing in for a sound card, measured from the
# kernel's accounting of the process (user + system time in /proc/PID/stat) over a stretch of
# wall time after the show has started. A benchmark, not a test: it takes about a minute.
#
#   bench/window_cpu.sh [MARQUEE] [SECONDS]     (default build/src/marquee, 20 s)
# Prints the share of one core with sound and muted.
set -eu
marquee=${1:-build/src/marquee}
seconds=${2:-20}
settle=3
for tool in Xvfb xdpyinfo; do
    command -v $tool >/dev/null || { echo "needs $tool (make setup installs it)" >&2; exit 2; }
done
work=$(mktemp -d)
xvfb=""
player=""
cleanup() {
    [ -n "$player" ] && kill "$player" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# A display number of our own: the first whose lock file is free.
for n in $(seq 91 140); do
    [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

ticks=$(getconf CLK_TCK)
cpuTicks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
measure() {
    DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$marquee" run "$@" \
        >"$work/run.log" 2>&1 &
    player=$!
    sleep $settle
    local before start end after
    before=$(cpuTicks $player)
    start=$(date +%s.%N)
    sleep "$seconds"
    after=$(cpuTicks $player)
    end=$(date +%s.%N)
    kill $player
    wait $player 2>/dev/null || true
    player=""
    # SDL announces its file driver; anything else marquee said is shown.
    grep -v "disk i/o audio driver\|Writing to file" "$work/run.log" | sed 's/^/marquee: /' >&2 || true
    awk -v t=$((after - before)) -v hz=$ticks -v s=$start -v e=$end \
        'BEGIN {printf "%.2f", 100 * t / hz / (e - s)}'
}
withSound=$(measure)
muted=$(measure --mute)
echo "window CPU, built-in show, ${seconds} s after ${settle} s: ${withSound} % of a core with sound, ${muted} % muted"
