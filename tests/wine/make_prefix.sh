#!/bin/bash
# The Wine prefix the Windows player's tests share: made once per build tree (the first start
# of Wine is slow), reused by every later run. No display: nothing in it needs one.
set -euo pipefail
prefix="$1"
if [ -f "$prefix/.marquee-ready" ]; then
    exit 0
fi
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineboot --init
wineserver --wait
touch "$prefix/.marquee-ready"
