#!/bin/sh
# check.sh DIST SRCDIR
set -eu
dist=$1 src=$2
cc=${CC:-cc}
[ -f "$dist/lib/libvelmo.a" ] || { echo "no $dist/lib/libvelmo.a: run 'make' first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
inc="-I$dist/include -I$dist/include/velmo"

count=0
for h in $(cd "$dist/include/velmo" && find . -name '*.h' | sort); do
  h=${h#./}
  printf '#include "%s"\n#include "%s"\nint velmo_header_check;\n' "$h" "$h" > "$work/h.c"
  if ! $cc -std=c11 -pedantic-errors -Wall -Wextra -Werror $inc -c "$work/h.c" -o "$work/h.o"; then
    echo "header $h does not compile alone as C11" >&2
    exit 1
  fi
  count=$((count + 1))
done
echo "$count headers compile alone as C11"

expect="args: a b count=2
file does not exist"

# Static: cc alone, no C++ runtime.
$cc -std=c11 -Wall -Werror $inc "$src/hello.c" "$dist/lib/libvelmo.a" -o "$work/hello-static"
out=$("$work/hello-static" a b)
[ "$out" = "$expect" ] || { echo "static program printed: $out" >&2; exit 1; }
if nm -u "$work/hello-static" | grep -q 'GLIBCXX\|CXXABI\|_Zn\|__gxx'; then
  echo "static program needs the C++ runtime" >&2
  exit 1
fi

# Shared, through pkg-config.
export PKG_CONFIG_PATH="$dist/lib/pkgconfig"
$cc -std=c11 -Wall -Werror "$src/hello.c" $(pkg-config --cflags --libs velmo) -o "$work/hello-shared"
out=$(LD_LIBRARY_PATH="$dist/lib" "$work/hello-shared" a b)
[ "$out" = "$expect" ] || { echo "shared program printed: $out" >&2; exit 1; }
LD_LIBRARY_PATH="$dist/lib" ldd "$work/hello-shared" | grep -q 'libvelmo.so.0' \
  || { echo "shared program is not linked against libvelmo.so.0" >&2; exit 1; }
objdump -p "$dist/lib/libvelmo.so" | grep -q 'SONAME *libvelmo.so.0' \
  || { echo "libvelmo.so has no SONAME libvelmo.so.0" >&2; exit 1; }

# C++, through find_package.
mkdir -p "$work/cxx"
cp "$src/consumer/CMakeLists.txt" "$src/consumer/hello.cc" "$work/cxx/"
cmake -S "$work/cxx" -B "$work/cxx/build" -G Ninja -DCMAKE_PREFIX_PATH="$dist" >/dev/null
cmake --build "$work/cxx/build" >/dev/null
out=$("$work/cxx/build/hello" x)
[ "$out" = "hello x" ] || { echo "C++ program printed: $out" >&2; exit 1; }
echo "C and C++ programs link and run"
