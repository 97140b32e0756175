# Set-up, build and test in one command each. PRESET picks the CMake preset.
PRESET ?= dev
BUILD_DIR := build/$(PRESET)
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: all setup configure build run test bench fuzz clean

all: build

setup:
	@scripts/setup.sh

configure: setup
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

# Starts the application against the local demo web application.
run: build
	@scripts/with-display.sh scripts/run-demo.sh $(BUILD_DIR)

test: build
	@scripts/with-display.sh ctest --preset $(PRESET)

bench: build
	@scripts/with-display.sh scripts/bench.sh $(BUILD_DIR)

# libFuzzer targets (clang-14, AddressSanitizer, UBSan); FUZZ_SECONDS each.
fuzz: setup
	@cmake --preset fuzz >/dev/null && cmake --build --preset fuzz
	@scripts/fuzz.sh build/fuzz $${FUZZ_SECONDS:-60}

clean:
	rm -rf build
