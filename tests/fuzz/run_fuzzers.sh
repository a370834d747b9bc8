#!/bin/bash
# Builds the fuzz targets with clang and runs each for SECONDS, JOBS at a time (default: all at
# once). Each starts from the corpus kept in the repository (tests/fuzz/corpus/TARGET, where
# long runs left off) and the inputs that once failed (tests/fuzz/regressions/TARGET), and
# adds what it finds to a working corpus in BUILD_DIR/fuzz/corpus, kept between runs.
#
#   run_fuzzers.sh [--build-only | --built] SOURCE_DIR BUILD_DIR [SECONDS [JOBS]]
#
# --build-only builds them and runs none; --built runs those built before (the sanitizer
# build makes them at build time, so that its test run configures and links nothing).
# FUZZ_TARGETS="bmp midi" runs only those; FUZZ_MERGE=1 afterwards adds to the repository's
# corpus the inputs of the working one that reach code its own do not.
set -eu
mode=all
case ${1:-} in --build-only) mode=build; shift ;; --built) mode=run; shift ;; esac
src=$(cd "$1" && pwd) build=$(cd "$2" && pwd) seconds=${3:-} jobs=${4:-}
out=$build/fuzz
all="pcx ilbm bmp gif png jpeg psf bdf truetype raw_font event_list script manifest show play midi text_screen pack_trailer pack_seal zip"
targets=${FUZZ_TARGETS:-$all}
[ -n "$jobs" ] || jobs=$(echo $targets | wc -w)
if [ "$mode" != run ]; then
    cmake -S "$src/tests/fuzz" -B "$out" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DMARQUEE_SOURCE_DIR="$src" -DMARQUEE_GENERATED_DIR="$build/generated" >/dev/null
    cmake --build "$out" -j "$(nproc)" >/dev/null
fi
[ "$mode" != build ] || exit 0
[ -n "$seconds" ] || { echo "run_fuzzers.sh: how many SECONDS each?" >&2; exit 2; }
for t in $targets; do
    [ -x "$out/fuzz_$t" ] || { echo "run_fuzzers.sh: $out/fuzz_$t is not built" >&2; exit 2; }
done

run() {
    local t=$1 seeds=("$src/tests/fuzz/corpus/$1")
    [ -d "$src/tests/fuzz/regressions/$t" ] && seeds+=("$src/tests/fuzz/regressions/$t")
    mkdir -p "$out/corpus/$t" "$out/artifacts/$t"
    # A slow input is a fault too: -timeout finds hangs; -rss_limit_mb runaway memory.
    "$out/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=1024 -max_len=70000 \
        -print_final_stats=1 -artifact_prefix="$out/artifacts/$t/" \
        "$out/corpus/$t" "${seeds[@]}" > "$out/$t.log" 2>&1
}

failed=""
declare -A pids
for t in $targets; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run "$t" &
    pids[$t]=$!
done
for t in $targets; do
    if ! wait "${pids[$t]}"; then
        failed="$failed $t"
        echo "fuzz target $t failed; see $out/$t.log"
        tail -40 "$out/$t.log"
        for a in "$out/artifacts/$t"/*; do
            [ -e "$a" ] && echo "failing input: $a (once fixed, add it to tests/fuzz/regressions/$t/)"
        done
    else
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log")
        echo "$t: ${runs:-?} runs in ${seconds}s, $(ls "$out/corpus/$t" | wc -l) in the working corpus"
    fi
done

if [ -z "$failed" ] && [ "${FUZZ_MERGE:-0}" = 1 ]; then
    # Only inputs that reach code the kept ones do not (edges, not counts) join them, so the
    # corpus stays small; the named seeds stay as they are.
    for t in $targets; do
        before=$(ls "$src/tests/fuzz/corpus/$t" | wc -l)
        "$out/fuzz_$t" -merge=1 -use_counters=0 -max_len=70000 -timeout=20 \
            "$src/tests/fuzz/corpus/$t" "$out/corpus/$t" > "$out/$t.merge.log" 2>&1
        echo "$t: $(( $(ls "$src/tests/fuzz/corpus/$t" | wc -l) - before )) inputs added to tests/fuzz/corpus/$t"
    done
fi
[ -z "$failed" ] && echo "all fuzz targets ran ${seconds}s clean"
[ -z "$failed" ]
