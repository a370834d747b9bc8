#!/bin/bash
# `make uninstall` undoes `make install` and nothing more: installed to a prefix that already
# holds another program's files, with a Debian package made and a second prefix installed in
# between, the uninstall leaves the prefix as it found it and the other prefix untouched.
#   uninstall_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build=$2
tool=$source_dir/tools/install-record
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
records=$work/records
prefix=$work/prefix
other=$work/other
# What was there before: another program, its desktop entry, and a cache of the show types.
mkdir -p "$prefix/bin" "$prefix/share/applications"
printf '#!/bin/sh\n' >"$prefix/bin/someone-else"
printf '[Desktop Entry]\nType=Application\nName=Someone else\nExec=someone-else\n' \
    >"$prefix/share/applications/someone-else.desktop"
snapshot() { (cd "$1" && find . -printf '%y %p\n' -type f -exec md5sum {} + | sort); }
before=$(snapshot "$prefix")

install() { "$tool" install --build "$build" --prefix "$1" --records "$records" >"$work/log" 2>&1 ||
    fail "install to $1: $(cat "$work/log")"; }
uninstall() { "$tool" uninstall --build "$build" --prefix "$1" --records "$records" 2>&1; }
install "$prefix"
[ -x "$prefix/bin/marquee" ] || fail "nothing installed: $(ls -R "$prefix")"
install "$other"
record=$(snapshot "$records")
# A Debian package made from the same build in between changes no record.
"$source_dir/tools/make-deb" "$build" "$work/deb" || fail "cpack: $(cat "$work/deb/cpack.log")"
[ "$(snapshot "$records")" = "$record" ] || fail "making a package changed the install records"

out=$(uninstall "$work/never") && fail "uninstalling from a prefix never installed to succeeds: $out"
grep -q "nothing was installed in $work/never" <<<"$out" || fail "no reason given: $out"
grep -q "$prefix" <<<"$out" || fail "the prefixes installed to are not named: $out"

out=$(uninstall "$prefix") || fail "uninstall: $out"
after=$(snapshot "$prefix")
[ "$after" = "$before" ] || fail "the prefix is not as it was: $(diff <(echo "$before") <(echo "$after"))"
[ -x "$other/bin/marquee" ] || fail "uninstalling one prefix touched the other"
out=$(uninstall "$prefix") && fail "a second uninstall succeeds: $out"

out=$(uninstall "$other") || fail "uninstall of the second prefix: $out"
[ ! -e "$other" ] || fail "the prefix the install made is left: $(find "$other")"
[ ! -e "$records" ] || fail "records are left: $(find "$records")"
exit $status
