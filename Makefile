# The user's interface to the build. `make` builds and installs into ./dist;
# `make check` installs what the tests need, then runs every test plainly
# and again under AddressSanitizer and UndefinedBehaviorSanitizer.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20

.PHONY: all check deps test test-asan bench fuzz clean

all:
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	cmake --install build --prefix $(CURDIR)/dist

deps:
	sh .ci/deps

check: deps all test test-asan

test:
	ctest --preset default -j $(JOBS)

test-asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	sh bench/run build-bench

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	sh fuzz/run build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-bench build-fuzz dist
