# The two quick-start commands: `make run` and `make test`. Both install what is missing
# (Debian packages), configure and build.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

PACKAGES := build-essential cmake pkg-config libsdl2-dev libpng-dev libgtest-dev \
            libbenchmark-dev libcli11-dev libtomlplusplus-dev libgif-dev libimagequant-dev \
            xvfb xdotool x11-utils ffmpeg imagemagick netpbm clang libclang-rt-dev abcmidi \
            nodejs emscripten node-acorn chromium

.PHONY: setup build run test bench clean

setup:
	@missing=""; for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "Installing:$$missing"; \
	    $(SUDO) apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi
	@# The browser tests' driver, as the lock file pins it.
	@[ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: setup $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/marquee

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMARQUEE_SANITIZE=ON -DMARQUEE_BENCH=OFF -DMARQUEE_WEB=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD)/bench/marquee_bench
	@if [ -f $(BUILD)/web/marquee_web.wasm ]; then node bench/web_bench.mjs $(BUILD)/src/marquee; fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
