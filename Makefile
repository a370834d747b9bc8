# The two quick-start commands: `make run` and `make test`. Both install what is missing
# (Debian packages), configure and build. `make install`, `make uninstall` and `make deb` put
# marquee on this system, take it off again, or make a Debian package of it.

BUILD         ?= build
ASAN_BUILD    ?= build-asan
RELEASE_BUILD ?= build-release
JOBS          ?= $(shell nproc)
SUDO          := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
PREFIX        ?= /usr/local
DESTDIR       ?=

# Every package that the build, the tests, the benchmarks and `make run` use. `make test`
# checks its test run against this list (tools/outside-files). The program alone needs the
# first line (docs/install.md names it for a build by hand).
PROGRAM_PACKAGES := build-essential cmake pkg-config libsdl2-dev libpng-dev libcli11-dev \
            libtomlplusplus-dev libgif-dev libimagequant-dev libturbojpeg0-dev libdeflate-dev \
            libfreetype-dev libzip-dev
PACKAGES := $(PROGRAM_PACKAGES) libgtest-dev libbenchmark-dev \
            xvfb xauth xdotool x11-utils ffmpeg imagemagick netpbm clang libclang-rt-dev abcmidi \
            strace git
# Every program the tests run reads its locale aliases when they are there, as on most machines.
PACKAGES += locales
# The web player's build (Emscripten, whose tools need acorn) and its tests (Node, Chromium).
PACKAGES += nodejs npm emscripten node-acorn chromium
# Installing and packaging, the checks of what is installed, and the Debian roots the Linux
# player is built and tried in.
PACKAGES += debootstrap dpkg-dev lintian mandoc man-db desktop-file-utils shared-mime-info bash-completion zsh fish
# The Windows player: its cross-compiler, and Wine to test it under.
PACKAGES += mingw-w64 wine wine64

FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= $(JOBS)

# The developer's tree, which `make run`, `make test` and `make bench` share: tests and
# benchmarks built (so that neither rots), warnings as errors.
DEV_OPTIONS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DMARQUEE_BENCH=ON -DMARQUEE_WERROR=ON
# The Linux player built in an older Debian root, so that it starts on that glibc and later
# (needs root): PLAYER_ROOT=$(tools/player-root build bullseye). Empty: this machine's glibc.
# As root, `make test` does that itself, and makes the receivers' roots (Debian 11, 12 and 13
# with SDL2 alone) that its tests run the player in: made once with debootstrap from the
# network and cached under /tmp. Where they cannot be made (as a user, no network) the player
# is built for this machine's glibc and the tests that need a root are skipped, saying why.
PLAYER_ROOT ?=
PLAYER_ROOT_SUITES := bullseye bookworm trixie
test: PLAYER_ROOT = $(if $(filter 0,$(shell id -u)),$(shell tools/player-root build bullseye))
CTEST       := ctest --output-on-failure --no-tests=error -j $(JOBS)

.PHONY: setup build run test bench fuzz docs gifs clean install uninstall deb

# sudo starts commands with a clean environment: the frontend setting goes through env.
# A package counts as there when it is installed or an installed package provides it (a
# Node.js build that carries its own npm conflicts with Debian's npm).
setup:
	@provided=" $$(dpkg-query -W -f='$${db:Status-Abbrev} $${Provides}\n' 2>/dev/null | \
	    awk '$$1 == "ii" { for (i = 2; i <= NF; ++i) { sub(/[ ,(].*/, "", $$i); printf "%s ", $$i } }') "; \
	missing=""; for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || \
	    case "$$provided" in *" $$p "*) ;; *) missing="$$missing $$p";; esac; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "Installing:$$missing"; \
	    $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi
	@# The browser tests' driver, as the lock file pins it.
	@[ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund

build: setup
	cmake -S . -B $(BUILD) $(DEV_OPTIONS) -DMARQUEE_PLAYER_ROOT=$(PLAYER_ROOT)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/marquee

# The normal tree's tests, traced: every file they open outside our trees must come from the
# set-up. Then a Release build renders the built-in show exactly as the normal one does, and
# the tests run again under the sanitizers.
test: build
	@if [ "$$(id -u)" = 0 ]; then for suite in $(PLAYER_ROOT_SUITES); do \
	    tools/player-root $$suite >/dev/null || echo "make test: no Debian $$suite root to run the Linux player in"; \
	done; fi
	tools/outside-files run --log $(BUILD)/outside-files.log --packages "$(PACKAGES)" \
	    --tree $(BUILD) --tree $(ASAN_BUILD) --tree $(RELEASE_BUILD) -- $(CTEST) --test-dir $(BUILD)
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DMARQUEE_WERROR=ON -DMARQUEE_WEB=OFF \
	    -DMARQUEE_WINDOWS=OFF
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target marquee
	rm -rf $(RELEASE_BUILD)/render && mkdir -p $(RELEASE_BUILD)/render
	$(RELEASE_BUILD)/src/marquee render --frames 50 --png $(RELEASE_BUILD)/render/release \
	    --wav $(RELEASE_BUILD)/render/release/sound.wav
	$(BUILD)/src/marquee render --frames 50 --png $(RELEASE_BUILD)/render/normal \
	    --wav $(RELEASE_BUILD)/render/normal/sound.wav
	diff -r $(RELEASE_BUILD)/render/release $(RELEASE_BUILD)/render/normal
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMARQUEE_SANITIZE=ON \
	    -DBUILD_TESTING=ON -DMARQUEE_BENCH=OFF -DMARQUEE_WERROR=ON -DMARQUEE_WEB=OFF \
	    -DMARQUEE_WINDOWS=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(CTEST) --test-dir $(ASAN_BUILD)

bench: build
	./$(BUILD)/bench/marquee_bench
	bench/performance.sh $(BUILD)
	@if [ -f $(BUILD)/web/marquee_web.wasm ]; then node bench/web_bench.mjs $(BUILD)/src/marquee; fi

# Every fuzz target for FUZZ_SECONDS each, FUZZ_JOBS at a time; FUZZ_MERGE=1 keeps what they
# found in tests/fuzz/corpus, FUZZ_TARGETS="bmp midi" runs only those.
fuzz: build
	tests/fuzz/run_fuzzers.sh . $(BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The reference, from the tables the program uses (a test fails when these are out of step).
docs: build
	./$(BUILD)/src/marquee help script --format markdown > docs/script.md
	./$(BUILD)/src/marquee help fields --format markdown > docs/fields.md
	./$(BUILD)/src/marquee help show --format man > dist/man/marquee-show.5

# The animations in the documentation: the README's (docs/marquee.gif) and the examples'.
gifs: build
	tools/example_gifs.sh ./$(BUILD)/src/marquee

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD)

# Each install keeps a record of what it put where, one for each PREFIX (and DESTDIR), in
# $(BUILD)/installed; `make uninstall` with the same PREFIX takes away what that record lists
# and nothing else. The desktop's caches (show types, desktop entries, icons) under PREFIX are
# brought up to date after an install into the live system, not into a DESTDIR staging tree.
install: build
	tools/install-record install --build $(BUILD) --prefix "$(PREFIX)" --destdir "$(DESTDIR)"

uninstall:
	tools/install-record uninstall --build $(BUILD) --prefix "$(PREFIX)" --destdir "$(DESTDIR)"

# The Debian package, marquee_VERSION_amd64.deb, here.
deb: build
	rm -rf $(BUILD)/deb
	tools/make-deb $(BUILD) $(BUILD)/deb || { cat $(BUILD)/deb/cpack.log >&2; exit 1; }
	@for deb in $(BUILD)/deb/marquee_*_amd64.deb; do cp "$$deb" . && echo "wrote $${deb##*/}"; done
