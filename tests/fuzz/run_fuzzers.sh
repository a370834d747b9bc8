#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time, all at once, from seeds
# made by marquee itself and by netpbm, and the tune seeds kept in tests/fuzz/corpus. Usage: run_fuzzers.sh SOURCE_DIR BUILD_DIR MARQUEE SECONDS
set -eu
src=$1 build=$2 marquee=$3 seconds=$4
out=$build/fuzz
cmake -S "$src/tests/fuzz" -B "$out" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DMARQUEE_SOURCE_DIR="$src" -DMARQUEE_GENERATED_DIR="$build/generated" >/dev/null
cmake --build "$out" -j "$(nproc)" >/dev/null

seeds=$out/seeds
rm -rf "$seeds"
mkdir -p "$seeds/unpacked"
"$marquee" unpack -o "$seeds/unpacked" >/dev/null
for t in pcx ilbm bmp psf bdf raw_font event_list script manifest gif png show; do mkdir -p "$seeds/$t"; done
pngtopnm "$seeds/unpacked/picture.png" 2>/dev/null | pnmscale 0.1 2>/dev/null > "$seeds/small.ppm"
ppmtopcx -8bit < "$seeds/small.ppm" > "$seeds/pcx/a.pcx" 2>/dev/null
ppmtoilbm -maxplanes 8 < "$seeds/small.ppm" > "$seeds/ilbm/a.ilbm" 2>/dev/null
convert "$seeds/small.ppm" -type palette BMP3:"$seeds/bmp/a.bmp" 2>/dev/null || true
convert "$seeds/small.ppm" GIF:"$seeds/gif/a.gif" 2>/dev/null || true
convert "$seeds/small.ppm" -interlace GIF GIF:"$seeds/gif/b.gif" 2>/dev/null || true
cp "$seeds/unpacked/picture.png" "$seeds/png/"
cp "$seeds/unpacked/font3.psf" "$seeds/psf/"
printf 'STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 -2\nSTARTCHAR A\nENCODING 65\nBBX 4 3 1 0\nBITMAP\nF0\n90\nF0\nENDCHAR\nENDFONT\n' > "$seeds/bdf/a.bdf"
head -c 2048 /dev/zero > "$seeds/raw_font/a"
cp "$seeds/unpacked/tune.txt" "$seeds/event_list/"
printf 'Hi [Tc 5][Tg 2,1,2,3,4,5,6,7,8][Pc 1,2,3,4] [M 2][Sw 10]\n[END]' > "$seeds/script/a.txt"
cp "$seeds/unpacked/script.txt" "$seeds/script/"
printf 'bandY = 50\nscript = "ab"\nmaskColours = [1,2,3,4,5,6,7,8]\n[fonts]\n3 = "x.psf"\n' > "$seeds/manifest/a.toml"
printf '\x10\x00\x05' > "$seeds/show/a"
for t in play midi; do cp -r "$src/tests/fuzz/corpus/$t" "$seeds/$t"; done

pids=""
for t in pcx ilbm bmp psf bdf raw_font event_list script manifest gif png show play midi; do
    mkdir -p "$out/corpus/$t"
    "$out/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=1024 -max_len=70000 \
        -print_final_stats=0 "$out/corpus/$t" "$seeds/$t" > "$out/$t.log" 2>&1 &
    pids="$pids $!:$t"
done
failed=0
for p in $pids; do
    if ! wait "${p%%:*}"; then
        echo "fuzz target ${p#*:} failed; see $out/${p#*:}.log"
        tail -40 "$out/${p#*:}.log"
        failed=1
    fi
done
[ $failed -eq 0 ] && echo "all fuzz targets ran ${seconds}s clean"
exit $failed
