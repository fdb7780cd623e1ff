#!/bin/sh
# collisions.sh LIBA: no symbol the static library defines is also defined by
# the C, math, thread, realtime, loader or resolver libraries or the C++
# runtime; such a name would take the place of the system's in a program.
set -eu
liba=$1
cc=${CC:-cc}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

nm -g --defined-only "$liba" | awk 'NF == 3 { print $3 }' | sort -u > "$work/ours"
for lib in libc.so.6 libm.so.6 libpthread.so.0 librt.so.1 libdl.so.2 libresolv.so.2 libstdc++.so.6; do
  path=$($cc -print-file-name=$lib)
  [ -f "$path" ] || path=$(g++ -print-file-name=$lib)
  [ -f "$path" ] || { echo "cannot find $lib" >&2; exit 1; }
  nm -D --defined-only "$path" | awk '{ sub(/@.*/, "", $NF); print $NF }'
done | sort -u > "$work/system"
[ -s "$work/ours" ] && [ -s "$work/system" ] || { echo "no symbols read" >&2; exit 1; }
clash=$(comm -12 "$work/ours" "$work/system")
if [ -n "$clash" ]; then
  echo "defined by the library and by a system library:" $clash >&2
  exit 1
fi
echo "$(wc -l < "$work/ours") library symbols, none defined by a system library"
