#!/bin/bash
# Makes the Debian package from the build and checks it as Debian would: its control fields
# (Depends worked out by dpkg-shlibdeps, and named in docs/install.md as they are), the files in
# the places Debian's tools look, and lintian with neither errors nor warnings.
#   debian_package_test.sh BUILD_DIR VERSION SOURCE_DIR
set -uo pipefail
build=$1
version=$2
source_dir=$3
. "$source_dir/tests/install/documented_packages.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

# Made in a folder of its own, so that `make deb` and this test never share one.
if ! "$source_dir/tools/make-deb" "$build" "$work"; then
    cat "$work/cpack.log" >&2
    fail "cpack failed"
    exit 1
fi
deb=$work/marquee_${version}_amd64.deb
[ -f "$deb" ] || { fail "no $(basename "$deb")"; ls "$work" >&2; exit 1; }

info=$(dpkg-deb --info "$deb")
grep -qx " Package: marquee" <<<"$info" || fail "Package field: $info"
grep -qx " Version: $version" <<<"$info" || fail "Version field: $info"
grep -qx " Architecture: amd64" <<<"$info" || fail "Architecture field: $info"
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
# Each library's package with the least version that has what the program uses.
depended=$(sed 's/[,|]/\n/g' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep . | sort -u)
for library in $depended; do
    grep -q "\b$library (>= " <<<"$depends" || fail "Depends names $library without a version: $depends"
done
release=$(debian_release)
if [ -z "$release" ]; then
    echo "this machine names no Debian release: Depends not compared with docs/install.md" >&2
else
    documented=$(documented_packages "$source_dir/docs/install.md" deb-depends "$release")
    if [ -z "$documented" ]; then
        fail "docs/install.md lists no Depends for Debian $release; the package's: $depends"
    else
        message=$(same_list "the package's Depends on Debian $release" "$documented" "$depended") ||
            fail "$message"
    fi
fi

contents=$(dpkg-deb --contents "$deb" | awk '{ print $NF }')
for file in ./usr/bin/marquee ./usr/share/man/man1/marquee.1.gz ./usr/share/man/man5/marquee-show.5.gz \
    ./usr/share/bash-completion/completions/marquee ./usr/share/zsh/vendor-completions/_marquee \
    ./usr/share/fish/vendor_completions.d/marquee.fish ./usr/share/applications/marquee.desktop \
    ./usr/share/mime/packages/marquee.xml ./usr/share/icons/hicolor/48x48/apps/marquee.png \
    ./usr/share/doc/marquee/copyright ./usr/share/doc/marquee/changelog.gz; do
    grep -qxF "$file" <<<"$contents" || fail "not in the package: $file"
done
grep -q "site-functions" <<<"$contents" && fail "zsh completion left outside vendor-completions"

# The program in the package runs, and carries no debug information.
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/marquee" render --frames 2 --start-ticks 0 >/dev/null ||
    fail "the packaged program does not render"
if readelf -S -W "$work/root/usr/bin/marquee" | grep -q '\.debug_'; then
    fail "the packaged program keeps debug sections"
fi

# lintian warns when run as root; that line is not about the package.
# It reads apt's settings, and without a file of its own this machine's too (none matter to it).
printf 'Dir::Etc::Parts "%s/no-apt-parts";\n' "$work" >"$work/apt.conf"
report=$(APT_CONFIG=$work/apt.conf lintian --fail-on error,warning "$deb" 2>&1)
lintian_status=$?
report=$(grep -v "running with root privileges is not recommended" <<<"$report")
[ $lintian_status -eq 0 ] || fail "lintian: $report"
grep -q "^[EW]: " <<<"$report" && fail "lintian: $report"

exit $status
