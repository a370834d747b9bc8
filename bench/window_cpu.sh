#!/bin/bash
# The window player's processor time: the built-in show in a real window on a private X
# server (Xvfb) with SDL's file audio driver standing in for a sound card, measured from the
# scheduler's accounting of the process (the nanoseconds each of its threads ran, from
# /proc/PID/task/*/schedstat) over a stretch of wall time after the show has started. Beside
# it, the floor: a bare SDL window (bench/window_floor) that only writes as many pixels as
# the player does, as often, and hands them to X, measured the same way. A benchmark, not a
# test: it takes about a minute and a half.
#
#   bench/window_cpu.sh [MARQUEE] [SECONDS]     (default build/src/marquee, 20 s)
# Prints the share of one core with sound, muted, and the floor's.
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

# Nanoseconds on a processor, all threads: finer than /proc/PID/stat's clock ticks (10 ms),
# which at these shares would be a few dozen ticks in a run.
cpuNs() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%d", sum }'; }
# The built-in show's window presents 52.8 pictures a second and writes 75k of their
# 960x720 pixels each (the changed columns of the changed rows, between its opening and
# closing transitions): 78 whole rows.
floor=$(dirname "$marquee")/../bench/marquee_window_floor
floorRate=52.8
floorRows=78
measure() {
    if [ "${1:-}" = floor ]; then
        DISPLAY=$display "$floor" $floorRate $floorRows >"$work/run.log" 2>&1 &
    else
        DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$marquee" run "$@" \
            >"$work/run.log" 2>&1 &
    fi
    player=$!
    sleep $settle
    local before start end after
    before=$(cpuNs $player)
    start=$(date +%s.%N)
    sleep "$seconds"
    after=$(cpuNs $player)
    end=$(date +%s.%N)
    kill $player
    wait $player 2>/dev/null || true
    player=""
    # SDL announces its file driver; anything else marquee said is shown.
    grep -v "disk i/o audio driver\|Writing to file" "$work/run.log" | sed 's/^/marquee: /' >&2 || true
    awk -v t=$((after - before)) -v s=$start -v e=$end 'BEGIN {printf "%.2f", t / 1e7 / (e - s)}'
}
withSound=$(measure)
muted=$(measure --mute)
floorLine=""
if [ -x "$floor" ]; then
    floorLine="; a bare window of the same presents $(measure floor) %"
fi
echo "window CPU, built-in show, ${seconds} s after ${settle} s: ${withSound} % of a core with sound, ${muted} % muted${floorLine}"
