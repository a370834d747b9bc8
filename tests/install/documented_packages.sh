# Sourced by the tests that hold the documentation's package lists to the build. A list stands
# between the lines <!-- KEY --> and <!-- /KEY --> of a page, one item for each Debian release:
#   - Debian 12: `apt install libc6 libsdl2-2.0-0 ...`      (or the names alone)
# and may wrap onto the lines after it.

# documented_packages FILE KEY RELEASE: the names listed for Debian RELEASE, sorted, one a line.
documented_packages() {
    awk -v begin="<!-- $2 -->" -v end="<!-- /$2 -->" '$0 == end { on = 0 } on { print } $0 == begin { on = 1 }' "$1" |
        tr '\n' ' ' | sed 's/- Debian \([0-9][0-9]*\):/\n\1:/g' | sed -n "s/^$3://p" |
        sed 's/`//g; s/\bsudo\b//g; s/\bapt install\b//g' | tr -s ' ' '\n' | grep . | sort -u
}

# debian_release: this machine's Debian release (12, 13), or nothing where it names none
# (another distribution, or testing and unstable, which have no number).
debian_release() {
    (. /etc/os-release 2>/dev/null && [ "${ID:-}" = debian ] && [ -n "${VERSION_ID:-}" ] &&
        echo "$VERSION_ID")
}

# package_of FILE: the Debian package that holds FILE. Where /usr is merged, the loader may
# name a library by /lib while its package lists it under /usr/lib, or the other way round.
package_of() {
    local candidates=("$1" "$(readlink -f "$1")") c
    for c in "${candidates[@]}"; do
        case $c in /usr/*) candidates+=("${c#/usr}") ;; *) candidates+=("/usr$c") ;; esac
    done
    for c in "${candidates[@]}"; do
        dpkg -S "$c" 2>/dev/null | grep -v '^diversion by ' | sed -n 's/^\([^:, ]*\).*: \/.*/\1/p' |
            head -n 1 | grep . && return 0
    done
    return 1
}

# same_list WHAT EXPECTED ACTUAL: nothing when the two sorted lists are the same, else what
# differs, as one message.
same_list() {
    local missing extra
    missing=$(comm -13 <(printf '%s\n' "$2") <(printf '%s\n' "$3") | tr '\n' ' ')
    extra=$(comm -23 <(printf '%s\n' "$2") <(printf '%s\n' "$3") | tr '\n' ' ')
    [ -z "$missing$extra" ] && return 0
    echo "$1: the documentation lacks [${missing% }] and has in excess [${extra% }];" \
        "the build's list is: $(printf '%s\n' "$3" | tr '\n' ' ')"
    return 1
}
