# Front door for a fresh Debian 12 machine: `make run` starts Tarnwick, `make test` runs every test.
.PHONY: all deps configure build run test fuzz bench package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset default

build: configure
	@cmake --build --preset default

run: build
	@./build/bin/tarnwick

# Each libFuzzer target of the core runs this long in `make fuzz`, and a few seconds in `make test`.
FUZZ_SECONDS ?= 60

test: build
	@ctest --preset default
	@if command -v clang++ >/dev/null 2>&1; then scripts/fuzz 3; \
	else echo "make test: clang++ is not installed, so the fuzz targets' smoke run is skipped"; fi

fuzz: deps
	@scripts/fuzz $(FUZZ_SECONDS)

package: build
	@cd build && cpack

# One table: tarnwick beside lsof+ps, ss and the fd walk at three loads (scripts/bench --help).
bench: build
	@scripts/bench

clean:
	@rm -rf build build-asan build-fuzz
