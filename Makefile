# The user's interface to the build.
#   make                 build the library, programs and tools; install them into ./dist
#   make install         install into PREFIX (default /usr/local), under DESTDIR if given
#   make test            build with the tests and run them plainly (after `make`: the
#                        quick first result; it installs nothing from Debian)
#   make check           install what the tests need, build and run every test plainly,
#                        then again under AddressSanitizer and UndefinedBehaviorSanitizer
#   make bench, make fuzz   each installs its own packages (.ci/packages-bench, -fuzz)

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20
PREFIX ?= /usr/local
DIST = $(CURDIR)/dist

# ctest fails when it finds no test to run: a suite that ran nothing has
# not passed.
CTEST = ctest --no-tests=error
# Names the stage of a long target on its own line.
stage = @printf '\n==== make $@: %s\n\n' "$(1)"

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
	sh .ci/deps packages

check:
	$(call stage,1/5 installing the packages the tests need (.ci/packages))
	sh .ci/deps packages
	$(call stage,2/5 building with the tests)
	cmake --preset default -DCMAKE_INSTALL_PREFIX=$(DIST) -DVELMO_TESTS=ON
	cmake --build --preset default -j $(JOBS)
	cmake --install build
	$(call stage,3/5 running the tests)
	$(CTEST) --preset default -j $(JOBS)
	$(call stage,4/5 building with AddressSanitizer and UndefinedBehaviorSanitizer)
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	$(call stage,5/5 running the tests under the sanitizers)
	$(CTEST) --preset asan -j $(JOBS)

test:
	cmake --preset default -DCMAKE_INSTALL_PREFIX=$(DIST) -DVELMO_TESTS=ON
	cmake --build --preset default -j $(JOBS)
	cmake --install build
	$(CTEST) --preset default -j $(JOBS)

test-asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	$(CTEST) --preset asan -j $(JOBS)

bench:
	sh .ci/deps packages packages-bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	sh bench/run build-bench

fuzz:
	sh .ci/deps packages packages-fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	sh fuzz/run build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-bench build-fuzz dist
