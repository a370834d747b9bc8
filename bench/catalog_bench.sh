#!/bin/bash
# The catalog's figures (docs/catalog.md), measured in one run on this machine:
#   bench/catalog_bench.sh [BUILD] [SHOWS] [JOBS]     (default build, 200 shows, 6 workers)
# SHOWS distinct shows (the built-in show, each with a number of its own in its text, so each
# has the whole script and a pass that fills the preview), catalogued with everything; then
# the same catalog again, with nothing to do. The catalog prints its rate and its largest
# worker's peak memory itself.
set -eu
build=${1:-build}
count=${2:-200}
jobs=${3:-6}
marquee=$build/src/marquee
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$marquee" unpack -o "$work/base" >/dev/null
"$marquee" build "$work/base/show.toml" -o "$work/base.show" >/dev/null
mkdir "$work/shows"
python3 - "$work/base.show" "$work/shows" "$count" <<'PY'
import sys
base, out, count = open(sys.argv[1], 'rb').read(), sys.argv[2], int(sys.argv[3])
script = 0x8D4A
at = base.index(b'  ', script)  # a run of spaces in the text, where a number can go
for i in range(count):
    show = bytearray(base)
    show[at:at + 6] = b'%06d' % i
    open(f'{out}/show{i:05d}.show', 'wb').write(show)
PY

echo "catalog of $count distinct shows, -j $jobs:"
start=$(date +%s.%N)
"$marquee" catalog "$work/shows" -o "$work/site" -j "$jobs"
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$count" \
    'BEGIN { printf "  %.1f s wall, %.0f shows a minute\n", e - s, n * 60 / (e - s) }'
du -sh "$work/site" | awk '{ print "  site: " $1 }'

echo "the same catalog again, nothing to do:"
start=$(date +%s.%N)
"$marquee" catalog "$work/shows" -o "$work/site" -j "$jobs"
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$count" \
    'BEGIN { printf "  %.3f s wall, %.2f s per 1000 shows\n", e - s, (e - s) * 1000 / n }'
