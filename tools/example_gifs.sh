#!/bin/sh
# Writes the documentation's animations (`make gifs`): docs/marquee.gif, three seconds of the
# built-in show's scroller at the top of the README (at the monitor's 4:3 shape, 320x240, and
# kept under 300 KB: about 100 KB a second of the cycling water), and docs/examples/*.gif, a
# short animation of each show in examples/ at the monitor's own 320x200 pixels. They are
# pictures for the documentation; the tests hold the shows themselves to stored captures
# (tests/examples).
set -eu
marquee=${1:-build/src/marquee}
"$marquee" render --start-ticks 0 --frames 1000 --from 3.4 --to 6.4 --scale 1 --aspect \
    --gif docs/marquee.gif
out=docs/examples
mkdir -p "$out"
gif() {  # NAME MANIFEST ARGS...
    name=$1 manifest=$2
    shift 2
    "$marquee" render "examples/$manifest" --start-ticks 0 --scale 1 --no-aspect \
        --gif "$out/$name.gif" "$@"
}
for t in cut wipe-up-down wipe-left-right rows columns fades; do
    gif "transition-$t" "transitions/$t.toml" --frames 40
done
gif gradients-and-fonts gradients-and-fonts/show.toml --frames 1000 --to 10
gif bounce-and-masking bounce-and-masking/show.toml --frames 1000 --to 8
gif ilbm-cycling ilbm-cycling/show.toml --frames 1000 --to 3
gif midi-tune midi-tune/show.toml --frames 1000 --to 3
gif ansi-screen ansi-screen/show.toml --frames 1000 --from 0 --to 5
