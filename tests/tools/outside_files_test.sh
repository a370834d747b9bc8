#!/usr/bin/env bash
# tools/outside-files against a made-up trace and a made-up package database: it must pass what
# the set-up installs (named, depended on, required) and fail, naming file, package and test,
# on what it does not.
set -uo pipefail
repo=$1
tool=$repo/tools/outside-files
d=$(mktemp -d "${TMPDIR:-/tmp}/outside-files-test.XXXXXX")
trap 'rm -rf "$d"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The installed packages as `dpkg-query -W -f=...` lists them: name, status, priority,
# provides, "pre-depends, depends".
printf '%s\n' \
    $'named\tinstalled\toptional\t\t, libdep (>= 1.2) | other, virtual-thing, tool:any' \
    $'libdep:amd64\tinstalled\toptional\t\t, ' \
    $'other\tinstalled\toptional\t\t, ' \
    $'provider\tinstalled\toptional\tvirtual-thing (= 1)\t, ' \
    $'tool\tinstalled\toptional\t\tlibpre, ' \
    $'libpre\tinstalled\toptional\t\t, ' \
    $'dash\tinstalled\trequired\t\t, ' \
    $'stranger\tinstalled\toptional\t\t, ' \
    $'gone\tconfig-files\toptional\t\t, ' >"$d/installed"
# Who owns what, as `dpkg-query -S` answers.
printf '%s\n' \
    'named: /opt/named/data' \
    'libdep:amd64: /lib/x86_64-linux-gnu/libdep.so.1' \
    'provider: /opt/provider/plugin' \
    'libpre: /opt/libpre/file' \
    'tool: /usr/bin/ctest' \
    'dash: /bin/dash' \
    'diversion by dash from: /bin/sh' \
    'stranger: /opt/stranger/font.psf' \
    'other: /opt/other/file' \
    'named, stranger: /opt/shared' \
    'named: /opt/named' \
    'stranger: /opt/stranger' >"$d/owners"
cat >"$d/dpkg-query" <<EOF
#!/bin/sh
case \$1 in
-W) cat "$d/installed" ;;
-S) shift; [ "\$1" = -- ] && shift; status=0
    for p in "\$@"; do
        grep -F ": \$p" "$d/owners" | grep -E "^[^:]+(:[a-z0-9]+)?: " | awk -v p="\$p" 'substr(\$0, length(\$0) - length(p) + 1) == p' | grep . \
            || { echo "dpkg-query: no path found matching pattern \$p" >&2; status=1; }
    done; exit \$status ;;
esac
EOF
chmod +x "$d/dpkg-query"

# A traced run: the command (pid 100) starts a test (101), which runs a helper (102).
write_log() {
    {
        echo '100 execve("/usr/bin/ctest", ["ctest", "-j4"], 0x7ffc /* 4 vars */) = 0'
        echo '100 vfork()                           = 101'
        echo '101 execve("/build/tests/marquee_tests", ["/build/tests/marquee_tests", "--gtest_filter=Fonts.ReadsAConsoleFont"], 0x7 /* 4 vars */) = 0'
        echo "101 openat(AT_FDCWD</build>, \"$repo/data/fonts/x.psf\", O_RDONLY) = 3<$repo/data/fonts/x.psf>"
        echo '101 openat(AT_FDCWD</build>, "/tmp/marquee-test-1/out.png", O_WRONLY|O_CREAT, 0644) = 4</tmp/marquee-test-1/out.png>'
        echo '101 openat(AT_FDCWD</build>, "/opt/named/data", O_RDONLY) = 3</opt/named/data>'
        echo '101 openat(AT_FDCWD</build>, "/lib/x86_64-linux-gnu/libdep.so.1", O_RDONLY|O_CLOEXEC) = 3</usr/lib/x86_64-linux-gnu/libdep.so.1>'
        echo '101 openat(AT_FDCWD</build>, "/opt/provider/plugin", O_RDONLY) = 3</opt/provider/plugin>'
        echo '101 openat(AT_FDCWD</build>, "/opt/libpre/file", O_RDONLY) = 3</opt/libpre/file>'
        echo '101 openat(AT_FDCWD</build>, "/opt/shared", O_RDONLY|O_DIRECTORY) = 3</opt/shared>'
        echo '101 openat(AT_FDCWD</build>, "/etc/localtime", O_RDONLY) = 3</etc/localtime>'
        echo '101 clone(child_stack=NULL, flags=SIGCHLD) = 102'
        echo '102 execve("/usr/local/bin/sh", ["sh", "-c", "true"], 0x7 /* 4 vars */) = 0'
        echo '102 openat(AT_FDCWD</build>, "/dev/null", O_RDONLY) = 3</dev/null>'
        cat
    } >"$d/trace.log"
}
check() { MARQUEE_DPKG_QUERY=$d/dpkg-query "$tool" check --log "$d/trace.log" --packages "$1" --tree /build 2>&1; }

# Everything from the set-up: passes.
write_log </dev/null
out=$(check named) || fail "a clean run fails: $out"
grep -q '^outside-files: .* all in the set-up' <<<"$out" || fail "no summary: $out"

# A file of an installed package outside the closure (its pid padded, as strace pads the
# shorter ones), and one of no package.
write_log <<'EOF'
102  openat(AT_FDCWD</build>, "/opt/stranger/font.psf", O_RDONLY) = 3</opt/stranger/font.psf>
101 openat(AT_FDCWD</build>, "/opt/nobody/file", O_RDONLY) = 3</opt/nobody/file>
EOF
out=$(check named) && fail "a file from outside the set-up passes: $out"
grep -q '/opt/stranger/font.psf: from stranger, which the set-up does not install' <<<"$out" ||
    fail "the stranger's file is not named with its package: $out"
grep -q 'opened by: Fonts.ReadsAConsoleFont' <<<"$out" || fail "the test is not named: $out"
grep -q '/opt/nobody/file: in no Debian package' <<<"$out" || fail "the unowned file is not named: $out"
grep -q 'libdep\|/opt/named\|/opt/provider\|/opt/libpre\|/opt/shared\|/tmp/\|data/fonts' <<<"$out" &&
    fail "files of the set-up are reported: $out"

# Settings this machine wrote itself, in no package: under /etc, or a settings file in a folder
# of a package of the set-up, pass. Beside them a file of no package in that folder that is no
# setting, a setting in a folder of a package the set-up does not install, and a packaged file
# under /etc that the set-up does not install still fail.
write_log <<'EOF'
101 openat(AT_FDCWD</build>, "/etc/gnutls/config", O_RDONLY) = 3</etc/gnutls/config>
101 openat(AT_FDCWD</build>, "/opt/named/groups.cnf", O_RDONLY) = 3</opt/named/groups.cnf>
101 openat(AT_FDCWD</build>, "/opt/named/glyphs.psf", O_RDONLY) = 3</opt/named/glyphs.psf>
101 openat(AT_FDCWD</build>, "/opt/stranger/local.conf", O_RDONLY) = 3</opt/stranger/local.conf>
101 openat(AT_FDCWD</build>, "/etc/stranger.conf", O_RDONLY) = 3</etc/stranger.conf>
EOF
printf 'stranger: /etc/stranger.conf\n' >>"$d/owners"
out=$(check named) && fail "files outside the set-up pass beside the settings: $out"
grep -q 'gnutls/config\|groups.cnf' <<<"$(grep -v 'settings of this machine' <<<"$out")" &&
    fail "settings of this machine are reported: $out"
grep -q '/opt/named/glyphs.psf: in no Debian package' <<<"$out" || fail "an unowned file in a package's folder passes: $out"
grep -q '/opt/stranger/local.conf: in no Debian package' <<<"$out" ||
    fail "a setting in a folder of a package outside the set-up passes: $out"
grep -q '/etc/stranger.conf: from stranger, which the set-up does not install' <<<"$out" ||
    fail "a packaged file under /etc passes: $out"
write_log <<'EOF'
101 openat(AT_FDCWD</build>, "/etc/gnutls/config", O_RDONLY) = 3</etc/gnutls/config>
101 openat(AT_FDCWD</build>, "/opt/named/groups.cnf", O_RDONLY) = 3</opt/named/groups.cnf>
EOF
out=$(check named) || fail "settings of this machine fail the check: $out"
grep -q 'settings of this machine.*/etc/gnutls/config.*/opt/named/groups.cnf' <<<"$out" ||
    fail "the settings passed are not named: $out"

# A second alternative counts only when the first is not installed.
write_log <<'EOF'
101 openat(AT_FDCWD</build>, "/opt/other/file", O_RDONLY) = 3</opt/other/file>
EOF
out=$(check named) && fail "the untaken alternative's file passes: $out"
grep -q '/opt/other/file: from other' <<<"$out" || fail "the untaken alternative is not named: $out"

# Named packages that are not installed stop the check.
out=$(check "named gone") && fail "a package of the set-up that is missing passes: $out"
grep -q 'not installed: gone' <<<"$out" || fail "the missing package is not named: $out"

# A run whose tracer loses a tracee (strace's own message, the command ended) runs once more;
# a command that fails by itself does not, and its status is kept.
cat >"$d/strace" <<EOF
#!/bin/bash
while [ "\$1" != -o ]; do shift; done; log=\$2; shift 3
echo run >>"$d/runs"
if [ ! -e "$d/lost" ]; then
    touch "$d/lost"
    echo "strace: ptrace(PTRACE_LISTEN,pid:5842,sig:0): Input/output error" >&2
    exit 143
fi
echo '100 execve("/usr/bin/ctest", ["ctest"], 0x7 /* 4 vars */) = 0' >"\$log"
"\$@"
EOF
chmod +x "$d/strace"
run() { MARQUEE_STRACE=$d/strace MARQUEE_DPKG_QUERY=$d/dpkg-query "$tool" run --log "$d/run.log" \
    --packages named --tree /build -- "$@" 2>&1; }
out=$(run sh -c 'echo said; exit 0') || fail "a run after a lost tracee fails: $out"
[ "$(wc -l <"$d/runs")" = 2 ] || fail "not run exactly once more: $out"
grep -q '^said$' <<<"$out" || fail "the command's output is lost: $out"
rm -f "$d/runs"
out=$(run sh -c 'exit 7')
[ $? = 7 ] || fail "the command's own failure is not its status: $out"
[ "$(wc -l <"$d/runs")" = 1 ] || fail "a command's own failure runs again: $out"

[ $failures = 0 ] && echo "outside-files: all cases pass"
exit $((failures > 0))
