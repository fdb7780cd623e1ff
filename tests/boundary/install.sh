#!/bin/sh
# install.sh BUILDDIR SRCDIR: installs the build into a staging directory with
# DESTDIR, checks the layout, compiles every installed header alone with only
# <prefix>/include on the path, and builds and runs the examples and the
# link-order checks against the staged tree, as a user of the library would.
set -eu
build=$1 src=$2
cc=${CC:-cc}
cxx=${CXX:-c++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

prefix=/opt/velmo
DESTDIR=$work/stage cmake --install "$build" --prefix "$prefix" >/dev/null
root=$work/stage$prefix
libdir=$root/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^#define VELMO_VERSION "\(.*\)"$/\1/p' "$src/version.h")

# Layout.
for tool in velmo-cdb velmo-dns velmo-ident velmo-tls; do
  [ -x "$root/bin/$tool" ] || fail "bin/$tool is not installed"
  out=$("$root/bin/$tool" --version) || fail "$tool --version exits $?"
  [ "$out" = "$tool $version" ] || fail "$tool --version prints: $out"
done
for prog in ownpatch uidconst gidconst octconst decconst spawncheck groupscheck; do
  [ -x "$root/libexec/velmo/$prog" ] || fail "libexec/velmo/$prog is not installed"
  [ ! -e "$root/bin/$prog" ] || fail "install-time program $prog is in bin/"
done
for f in libvelmo.a libvelmo.so libvelmo.so.0 pkgconfig/velmo.pc cmake/velmo/velmoConfig.cmake; do
  [ -e "$libdir/$f" ] || fail "$f is not in the library directory $libdir"
done
[ -f "$root/include/velmo/version.h" ] || fail "include/velmo/version.h is not installed"
for page in "$src"/man/*.[1-8]; do
  [ -e "$page" ] || continue
  name=${page##*/}
  [ -f "$root/share/man/man${name##*.}/$name" ] || fail "man page $name is not installed"
done
# Every function opens with man NAME, on a page that shows its prototype.
python3 "$src/tests/boundary/manpages.py" "$src" "$root/share/man" || fail "the manual is incomplete"
if command -v man >/dev/null; then
  for name in stralloc_cats dns_mx "5 velmo-cdb"; do
    MANPATH="$root/share/man" man -w $name >/dev/null 2>&1 || fail "man -w $name finds nothing"
  done
fi
objdump -p "$libdir/libvelmo.so" | grep -q 'SONAME *libvelmo\.so\.0$' || fail "no SONAME libvelmo.so.0"
for f in libvelmo-tls.a libvelmo-tls.so libvelmo-tls.so.0 pkgconfig/velmo-tls.pc \
  cmake/velmo/velmoTlsTargets.cmake; do
  [ -e "$libdir/$f" ] || fail "$f is not in the library directory $libdir"
done
[ -f "$root/include/velmo/tls/tls.h" ] || fail "include/velmo/tls/tls.h is not installed"
objdump -p "$libdir/libvelmo-tls.so" | grep -q 'SONAME *libvelmo-tls\.so\.0$' \
  || fail "no SONAME libvelmo-tls.so.0"

# Every header alone, as C11 and as C++20, with only <prefix>/include.
count=0
for h in $(cd "$root/include" && find velmo -name '*.h' | sort); do
  printf '#include <%s>\n#include <%s>\nint velmo_header_check;\n' "$h" "$h" > "$work/h.c"
  cp "$work/h.c" "$work/h.cc"
  $cc -std=c11 -pedantic-errors -Wall -Wextra -Werror -I"$root/include" -c "$work/h.c" -o "$work/h.o" \
    || fail "$h does not compile alone as C11"
  $cxx -std=c++20 -pedantic-errors -Wall -Wextra -Werror -I"$root/include" -c "$work/h.cc" -o "$work/h.o" \
    || fail "$h does not compile alone as C++20"
  count=$((count + 1))
done
echo "$count installed headers compile alone as C11 and C++20"

# pkg-config gives only <prefix>/include and the library directory.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion velmo)" = "$version" ] || fail "velmo.pc has another version"
cflags=$(pkg-config --cflags velmo)
set -- $cflags
[ $# = 1 ] && [ "${1#-I}" != "$1" ] && [ "$(cd "${1#-I}" && pwd -P)" = "$(cd "$root/include" && pwd -P)" ] \
  || fail "pkg-config --cflags gives: $cflags"

# The C example, static with cc alone (no C++ runtime) and shared.
expect="velmo $version
args: a b count=2
file does not exist"
$cc -std=c11 -Wall -Werror $cflags "$src/examples/c/hello.c" "$libdir/libvelmo.a" -o "$work/hello-static"
[ "$("$work/hello-static" a b)" = "$expect" ] || fail "static example printed: $("$work/hello-static" a b)"
if nm -u "$work/hello-static" | grep -q 'GLIBCXX\|CXXABI\|_Zn\|__gxx'; then
  fail "the static example needs the C++ runtime"
fi
$cc -std=c11 -Wall -Werror "$src/examples/c/hello.c" $(pkg-config --cflags --libs velmo) -o "$work/hello-shared"
out=$(LD_LIBRARY_PATH="$libdir" "$work/hello-shared" a b)
[ "$out" = "$expect" ] || fail "shared example printed: $out"
LD_LIBRARY_PATH="$libdir" ldd "$work/hello-shared" | grep -q "libvelmo.so.0 => $libdir/" \
  || fail "the shared example does not load $libdir/libvelmo.so.0"

# The C++ example through find_package.
cmake -S "$src/examples/cxx" -B "$work/cxx" -G Ninja -DCMAKE_PREFIX_PATH="$root" >/dev/null
cmake --build "$work/cxx" >/dev/null
[ "$("$work/cxx/hello" x)" = "hello x" ] || fail "C++ example printed: $("$work/cxx/hello" x)"
# The TLS example: static and shared through pkg-config, and through the
# CMake package's velmo::tls; without its arguments it names its usage.
$cc -std=c11 -Wall -Werror $cflags "$src/examples/tls/starttls.c" \
  "$libdir/libvelmo-tls.a" "$libdir/libvelmo.a" $(pkg-config --libs libssl libcrypto) -o "$work/starttls-static"
$cc -std=c11 -Wall -Werror "$src/examples/tls/starttls.c" $(pkg-config --cflags --libs velmo-tls) \
  -o "$work/starttls-shared"
LD_LIBRARY_PATH="$libdir" ldd "$work/starttls-shared" | grep -q "libvelmo-tls.so.0 => $libdir/" \
  || fail "the TLS example does not load $libdir/libvelmo-tls.so.0"
cmake -S "$src/examples/tls" -B "$work/tls" -G Ninja -DCMAKE_PREFIX_PATH="$root" >/dev/null
cmake --build "$work/tls" >/dev/null
for prog in "$work/starttls-static" "$work/starttls-shared" "$work/tls/starttls"; do
  status=0
  LD_LIBRARY_PATH="$libdir" "$prog" 2>/dev/null || status=$?
  [ $status = 100 ] || fail "$prog without arguments exits $status"
done
echo "the examples build and run against the installed tree"

# The math library's log2 beside the alert log's, in every link order.
for order in "velmo m" "m velmo"; do
  for kind in static shared; do
    libs=""
    for l in $order; do
      if [ $l = velmo ] && [ $kind = static ]; then libs="$libs $libdir/libvelmo.a"; else libs="$libs -l$l"; fi
    done
    $cc -std=c11 -Wall -Werror -I"$root/include" "$src/tests/boundary/log2.c" -L"$libdir" $libs -o "$work/log2"
    out=$(LD_LIBRARY_PATH="$libdir" "$work/log2" 2>/dev/null </dev/null)
    [ "$out" = 3 ] || fail "log2(8) printed '$out' with $kind linking, order: $order"
  done
done
for first in '<math.h>' '<velmo/mail/alertlog.h>'; do
  for lang in c c++; do
    if [ "$first" = '<math.h>' ]; then second='<velmo/mail/alertlog.h>'; else second='<math.h>'; fi
    printf '#include %s\n#include %s\ndouble f(double x) { log2("a", "b"); return log2(x); }\n' \
      "$first" "$second" > "$work/both.$lang"
    comp=$cc; [ $lang = c++ ] && comp=$cxx
    $comp -x $lang -Wall -Werror -I"$root/include" -c "$work/both.$lang" -o "$work/both.o" \
      || fail "$first then $second does not compile as $lang"
  done
done
echo "log2 is the math library's in every link order; both headers compile together"

# The allocator can be replaced; nothing else binds to a program's definition.
$cc -std=c11 -Wall -Werror -I"$root/include" "$src/tests/boundary/interpose.c" \
  $(pkg-config --libs velmo) -o "$work/interpose"
out=$(LD_LIBRARY_PATH="$libdir" "$work/interpose")
[ "$out" = "length 42 allocs mine" ] || fail "shared: a program's allocator and str_len gave: $out"
$cc -std=c11 -Wall -Werror -I"$root/include" "$src/tests/boundary/interpose.c" \
  "$libdir/libvelmo.a" -o "$work/interpose"
out=$("$work/interpose")
[ "${out#* allocs }" = "mine" ] || fail "static: the library does not take the program's allocator"

echo "a program's alloc and alloc_free serve the library; its other names do not"

# The README shows the examples as they are.
for ex in examples/c/hello.c examples/cxx/hello.cc examples/cxx/CMakeLists.txt; do
  python3 -c 'import sys; sys.exit(open(sys.argv[2]).read() not in open(sys.argv[1]).read())' \
    "$src/README.md" "$src/$ex" || fail "README.md does not show $ex as it is"
done
