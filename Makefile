# The user's interface to the build.
#   make                 build the library, programs and tools; install them into ./dist
#   make install         install into PREFIX (default /usr/local), under DESTDIR if given
#   make check           install what the tests need, build and run every test plainly,
#                        then again under AddressSanitizer and UndefinedBehaviorSanitizer
#   make bench, make fuzz

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20
PREFIX ?= /usr/local
DIST = $(CURDIR)/dist

.PHONY: all install check deps test test-asan bench fuzz clean

all:
	cmake --preset default -DCMAKE_INSTALL_PREFIX=$(DIST) -DVELMO_TESTS=OFF
	cmake --build --preset default -j $(JOBS)
	cmake --install build

install:
	cmake --preset default -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build --preset default -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build
	@if [ -z "$(DESTDIR)" ] && [ "$$(id -u)" -eq 0 ] && command -v ldconfig >/dev/null; then ldconfig; fi

deps:
	sh .ci/deps

check: deps
	cmake --preset default -DCMAKE_INSTALL_PREFIX=$(DIST) -DVELMO_TESTS=ON
	cmake --build --preset default -j $(JOBS)
	cmake --install build
	ctest --preset default -j $(JOBS)
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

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
