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
# A home of its own and no font folders: nothing outside the build tree and Wine's own files
# is looked at (the desktop integration that would scan the home is off).
mkdir -p "$prefix/../wine-home"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winspool.drv,wineps.drv=d" \
    HOME="$(cd "$prefix/../wine-home" && pwd)" FONTCONFIG_FILE="$(cd "$(dirname "$0")/../support" && pwd)/no-fonts.conf"
unset DISPLAY WAYLAND_DISPLAY
wineboot --init
wineserver --wait
touch "$prefix/.marquee-ready"
