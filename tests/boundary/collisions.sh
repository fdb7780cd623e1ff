#!/bin/sh
# collisions.sh LIBA [OTHER...]: no symbol the static library defines is also
# defined by the C, math, thread, realtime, loader or resolver libraries or
# the C++ runtime, nor by the OTHER libraries a program may link beside it
# (shared libraries, or files of names, one a line, '#' for comments); such
# a name would take the place of the other's in a program.
set -eu
liba=$1
shift
cc=${CC:-cc}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

nm -g --defined-only "$liba" | awk 'NF == 3 { print $3 }' | sort -u > "$work/ours"
for lib in libc.so.6 libm.so.6 libpthread.so.0 librt.so.1 libdl.so.2 libresolv.so.2 libstdc++.so.6; do
  path=$($cc -print-file-name=$lib)
  [ -f "$path" ] || path=$(g++ -print-file-name=$lib)
  [ -f "$path" ] || { echo "cannot find $lib" >&2; exit 1; }
  nm -D --defined-only "$path" | awk '{ sub(/@.*/, "", $NF); print $NF }'
done > "$work/names"
for other in "$@"; do
  case $other in
  *.so*) nm -D --defined-only "$other" | awk '{ sub(/@.*/, "", $NF); print $NF }' ;;
  *) grep -v '^#' "$other" ;;
  esac
done >> "$work/names"
sort -u "$work/names" > "$work/system"
[ -s "$work/ours" ] && [ -s "$work/system" ] || { echo "no symbols read" >&2; exit 1; }
clash=$(comm -12 "$work/ours" "$work/system")
if [ -n "$clash" ]; then
  echo "defined by the library and by a system library:" $clash >&2
  exit 1
fi
echo "$(wc -l < "$work/ours") library symbols, none defined by a system library"
