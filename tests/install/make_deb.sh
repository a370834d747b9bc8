# Sourced by the tests that make the Debian package from a build, as `make deb` does but in a
# folder of their own.

# make_deb BUILD_DIR OUT_DIR: runs cpack into OUT_DIR (its log in OUT_DIR/cpack.log).
# dpkg-shlibdeps looks for libraries where /etc/ld.so.conf says, and so reads every file other
# packages put in /etc/ld.so.conf.d (fakeroot's, a GPU toolkit's), which a fresh machine has not
# got. Here it reads none: the folders it searches are its own (/lib, /usr/lib) and libc's
# multiarch ones, named here.
make_deb() {
    local build=$1 out=$2
    mkdir -p "$out/bin"
    cat >"$out/bin/dpkg-shlibdeps" <<'SCRIPT'
#!/bin/sh
m=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
exec perl -MDpkg::Shlibs -e '
    no warnings "redefine";
    *Dpkg::Shlibs::parse_ldso_conf = sub {};
    my $tool = "/usr/bin/dpkg-shlibdeps";
    -r $tool or die "$tool: $!\n";
    $0 = "dpkg-shlibdeps";
    do $tool;
    die $@ if $@;' -- "-l/lib/$m" "-l/usr/lib/$m" "$@"
SCRIPT
    chmod +x "$out/bin/dpkg-shlibdeps"
    (cd "$build" && PATH=$out/bin:$PATH cpack -G DEB -B "$out") >"$out/cpack.log" 2>&1
}
