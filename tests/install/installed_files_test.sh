#!/bin/bash
# Installs marquee into a temporary prefix and checks what a user's system receives: every file
# in its place, the manual page and the desktop entry valid, the show type registered, and the
# manual page and the bash, zsh and fish completion in step with the commands and options the
# program itself has (its --help).
#   installed_files_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build=$2
work=$(mktemp -d)
# fish and the others keep settings and history under the home: one of the test's own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

if ! cmake --install "$build" --component marquee --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    fail "cmake --install failed"
    exit 1
fi
share=$prefix/share
icons=""
for size in 16 22 24 32 48 64 128 256; do
    icons="$icons share/icons/hicolor/${size}x${size}/apps/marquee.png"
done
for file in bin/marquee share/man/man1/marquee.1 share/man/man5/marquee-show.5 \
    share/bash-completion/completions/marquee \
    share/zsh/site-functions/_marquee share/fish/vendor_completions.d/marquee.fish \
    share/applications/marquee.desktop share/mime/packages/marquee.xml \
    share/doc/marquee/copyright $icons; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
marquee=$prefix/bin/marquee
[ -x "$marquee" ] || { fail "bin/marquee is not executable"; exit 1; }
"$marquee" --version | grep -q '^marquee ' || fail "the installed program does not run"

# Each icon is a PNG of the size its folder names (width and height from the IHDR chunk).
for icon in $icons; do
    size=${icon#share/icons/hicolor/}
    size=${size%%x*}
    read -r w3 w2 w1 w0 h3 h2 h1 h0 < <(od -An -tu1 -j16 -N8 "$prefix/$icon")
    [ "$(head -c 8 "$prefix/$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] &&
        [ $(((w3 << 24) | (w2 << 16) | (w1 << 8) | w0)) -eq "$size" ] &&
        [ $(((h3 << 24) | (h2 << 16) | (h1 << 8) | h0)) -eq "$size" ] ||
        fail "$icon is not a ${size}x${size} PNG"
done

# The manual pages: no warnings from either formatter.
for manual_page in man1/marquee.1 man5/marquee-show.5; do
    out=$(mandoc -T lint -W warning "$share/man/$manual_page" 2>&1) || fail "mandoc -T lint: $out"
    [ -z "$out" ] || fail "mandoc -T lint: $out"
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$share/man/$manual_page" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man --warnings: $out"
done
page=$share/man/man1/marquee.1

# The desktop entry, and the show type it opens, registered as shared-mime-info registers it.
out=$(desktop-file-validate "$share/applications/marquee.desktop" 2>&1) ||
    fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$share/mime/packages/marquee.xml")
grep -qx "MimeType=$type;" "$share/applications/marquee.desktop" ||
    fail "the desktop entry does not open $type"
if update-mime-database "$share/mime" >"$work/mime.log" 2>&1; then
    grep -qx "50:$type:\*\.show" "$share/mime/globs2" || fail "*.show is not $type"
    [ -f "$share/mime/${type}.xml" ] || fail "update-mime-database made no $type"
else
    fail "update-mime-database: $(cat "$work/mime.log")"
fi
grep -q "^Exec=marquee run %f$" "$share/applications/marquee.desktop" ||
    fail "the desktop entry does not run the file it is given"

# Syntax of each completion.
bash -n "$share/bash-completion/completions/marquee" || fail "bash -n"
zsh -n "$share/zsh/site-functions/_marquee" || fail "zsh -n"
fish --no-execute "$share/fish/vendor_completions.d/marquee.fish" || fail "fish --no-execute"

# What the program says it has: its commands, and each one's options.
commands=$("$marquee" --help | awk '/^Subcommands:/ { s = 1; next } s && /^  [a-z]/ { print $1 }' | sort)
[ -n "$commands" ] || fail "no commands in marquee --help"
options() {  # the options of `marquee $1 --help` (the top level for "")
    "$marquee" $1 --help | awk '/^[A-Z][a-z]*:/ { o = ($1 == "Options:"); next } o && /^  -/ { print $1 }' |
        tr ',' '\n' | sed 's/{.*//' | grep '^-' | sort -u
}

# bash: run the completion function as bash-completion does, and read what it offers (without
# the completions other packages leave in bash-completion's folder for older ones).
complete_bash() {
    BASH_COMPLETION_COMPAT_DIR="$work/no-compat" bash --norc -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _marquee marquee "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$share/bash-completion/completions/marquee" "$@" | sort -u
}
# fish: fish's own completion of a command line.
complete_fish() {
    fish --no-config -c "source '$share/fish/vendor_completions.d/marquee.fish'; complete -C '$1'" |
        cut -f1 | sort -u
}
# zsh: the _arguments specifications the function hands to zsh, for one state of the line.
complete_zsh() {
    zsh -f -c '
        TEST_STATE=$1 words=($2)
        _arguments() { if [[ $1 == -C ]]; then state=$TEST_STATE; return 1; fi; print -rl -- "$@"; }
        _describe() { print -rl -- "${(@P)4}"; }
        source "$3"' _ "$1" "$2" "$share/zsh/site-functions/_marquee"
}
zsh_options() {
    complete_zsh argument "$1" | sed -E 's/^\([^)]*\)//; s/^\*//; s/[=:[].*//' | grep '^-' | sort -u
}
same() {  # what, expected, got
    [ "$2" = "$3" ] || fail "$1: expected [$(echo $2)], got [$(echo $3)]"
}

same "bash: commands" "$commands" "$(complete_bash marquee '')"
same "fish: commands" "$commands" "$(complete_fish 'marquee ')"
same "zsh: commands" "$commands" "$(complete_zsh command '' | cut -d: -f1 | sort)"
same "bash: marquee options" "$(options '')" "$(complete_bash marquee -)"
same "fish: marquee options" "$(options '')" "$(complete_fish 'marquee -')"
same "zsh: marquee options" "$(options '')" \
    "$(zsh -f -c '_arguments() { shift; print -rl -- "$@"; return 1; }; source "$1"' _ \
        "$share/zsh/site-functions/_marquee" | sed -E 's/^\([^)]*\)//; s/[=:[].*//' | grep '^-' | sort -u)"

# The manual page as a reader sees it, one subsection per command.
manual=$(mandoc -T ascii -O width=200 "$page" | sed 's/.\x08//g')
for command in $commands; do
    expected=$(options "$command")
    same "bash: $command options" "$expected" "$(complete_bash marquee "$command" -)"
    same "fish: $command options" "$expected" "$(complete_fish "marquee $command -")"
    same "zsh: $command options" "$expected" "$(zsh_options "$command")"
    section=$(awk -v c="$command" '$0 == "   " c { s = 1; next } s && (/^   [a-z]+$/ || /^[A-Z]/) { exit } s' <<<"$manual")
    [ -n "$section" ] || fail "manual: no subsection for $command"
    for option in $expected; do
        case $option in -h | --help) continue ;; esac
        grep -qwF -- "$option" <<<"$section" || fail "manual: $command does not describe $option"
    done
done
for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" <<<"$manual" || fail "manual: no $section section"
done

exit $status
