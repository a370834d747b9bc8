#!/bin/bash
# The packages the README tells a receiver of a packed Linux program to install are the ones that
# hold the libraries a packed program links with, as the loader finds them here (ldd) and dpkg
# names their packages: none missing, none in excess.
#   packed_program_packages_test.sh SOURCE_DIR MARQUEE
set -uo pipefail
source_dir=$1
marquee=$2
. "$source_dir/tests/install/documented_packages.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

release=$(debian_release)
if [ -z "$release" ]; then
    echo "SKIP: this machine names no Debian release; the README's lists are for Debian's" >&2
    exit 77
fi
"$marquee" pack -o "$work/show" >"$work/log" 2>&1 || { cat "$work/log" >&2; echo "FAIL: pack" >&2; exit 1; }

# The libraries the program itself names; what they pull in comes with their packages.
needed=$(readelf -d "$work/show" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
[ -n "$needed" ] || { echo "FAIL: readelf finds no NEEDED entries in the packed program" >&2; exit 1; }
resolved=$(ldd "$work/show") || { echo "FAIL: ldd: $resolved" >&2; exit 1; }
status=0
packages=()
for library in $needed; do
    # The dynamic loader, when named, is listed by its own path with no "=>".
    path=$(awk -v n="$library" '($1 == n && $2 == "=>") { print $3; exit }
        ($1 ~ /^\// && $2 != "=>" && n == substr($1, length($1) - length(n) + 1)) { print $1; exit }' <<<"$resolved")
    case $path in
    /*) ;;
    *) echo "FAIL: the loader does not find $library: $resolved" >&2; status=1; continue ;;
    esac
    if package=$(package_of "$path"); then
        packages+=("$package")
    else
        echo "FAIL: no Debian package holds $path ($library)" >&2
        status=1
    fi
done
actual=$(printf '%s\n' "${packages[@]}" | sort -u)
documented=$(documented_packages "$source_dir/README.md" packed-program-packages "$release")
if [ -z "$documented" ]; then
    echo "FAIL: the README lists no packages for a packed program on Debian $release;" \
        "it needs: $(tr '\n' ' ' <<<"$actual")" >&2
    status=1
elif ! message=$(same_list "the packed program on Debian $release" "$documented" "$actual"); then
    echo "FAIL: $message" >&2
    status=1
fi
exit $status
