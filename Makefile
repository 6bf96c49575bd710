# Front door for a fresh Debian 12 machine: `make run` starts Tarnwick, `make test` runs every test.
.PHONY: all deps configure build run test bench package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset default

build: configure
	@cmake --build --preset default

run: build
	@./build/bin/tarnwick

test: build
	@ctest --preset default

package: build
	@cd build && cpack

bench: build
	@./build/bin/tarnwick-bench

clean:
	@rm -rf build build-asan
