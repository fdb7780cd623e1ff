#!/bin/sh
# clang_debug.sh SRCDIR DIR [LAUNCHER]: builds the shared library alone
# with clang in a Debug build, in DIR, without a warning, and checks its
# boundary as for the main build: an unoptimized build leaves the standard
# library's templates as functions, which must not be exported, and clang's
# driver adds the C++ runtime to every link, which must not be needed. The
# compilers run through LAUNCHER (ccache) only when the main build uses it:
# a user whose main build does not may have no cache it can write.
set -eu
src=$1 dir=$2 launcher=${3-}
for tool in clang clang++; do
  command -v "$tool" >/dev/null || {
    echo "$tool is missing: install it (Debian package clang)" >&2
    exit 1
  }
done
cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMO_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" \
  -DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$dir" -j 2 --target velmo_shared
exec python3 "$src/tests/boundary/exports.py" "$src" "$dir/lib/libvelmo.so"
