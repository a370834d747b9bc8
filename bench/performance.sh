#!/bin/bash
# The figures of the performance table (docs/performance.md), measured in one run on this machine:
#   bench/performance.sh [BUILD]      (default build; `make bench` runs it after the benchmarks)
# A headless show frame (BM_ShowFrame), the commands as a user runs them (the best of three
# runs each), and the window's share of a core (bench/window_cpu.sh, under Xvfb).
set -eu
build=${1:-build}
marquee=$build/src/marquee
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

frameNs=$("$build/bench/marquee_bench" --benchmark_filter='^BM_ShowFrame' \
    --benchmark_format=csv 2>/dev/null | awk -F, 'NR == 2 { print $4 }')

# The best wall time of three runs of a command, in seconds.
best() {
    local fastest=""
    for _ in 1 2 3; do
        rm -rf "$work/out" "$work/out.gif"
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        fastest=$(awk -v a="$fastest" -v t="$(awk -v s=$start -v e=$end 'BEGIN { print e - s }')" \
            'BEGIN { print (a == "" || t < a) ? t : a }')
    done
    echo "$fastest"
}

render=$(best "$marquee" render --frames 100000)
gif=$(best "$marquee" render --gif "$work/out.gif")
gifBytes=$(stat -c %s "$work/out.gif")
png=$(best "$marquee" render --png "$work/out")
captures=$(ls "$work/out" | wc -l)
pngBytes=$(cat "$work"/out/* | wc -c)
window=$(bench/window_cpu.sh "$marquee" 20)

awk -v frameNs="$frameNs" -v render="$render" -v gif="$gif" -v gifBytes="$gifBytes" \
    -v png="$png" -v captures="$captures" -v pngBytes="$pngBytes" 'BEGIN {
        printf "headless show frame (BM_ShowFrame): %.2f us; render --frames 100000: %.2f s (%.0fk frames/s)\n",
               frameNs / 1000, render, 100 / render
        printf "render --gif, the built-in show: %.2f MB, %.2f s\n", gifBytes / 1e6, gif
        printf "render --png, the built-in show: %d captures, %.2f ms a capture, %.1f KB a file\n",
               captures, 1000 * png / captures, pngBytes / captures / 1000
    }'
echo "$window"
