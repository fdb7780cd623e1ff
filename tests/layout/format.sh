#!/bin/sh
# Fails, naming each file, when a C or C++ source of the tree differs from
# what the repository's .clang-format makes of it. The version is pinned:
# another clang-format release formats some constructs differently.
set -u
top=$1
tool=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "format check: $tool is missing; install it with: apt-get install clang-format-14" >&2
  exit 1
fi
cd "$top" || exit 1
files=$(find base error mem io unix time cdb net dns mail tls install tools tests bench fuzz examples \
  -type f \( -name '*.cc' -o -name '*.h' -o -name '*.c' \) | sort)
[ -n "$files" ] || { echo "format check: no sources found under $top" >&2; exit 1; }
# One run over every file; each offending line is reported as FILE:LINE:COL.
out=$(echo "$files" | xargs "$tool" --style=file --dry-run --Werror 2>&1)
status=$?
bad=$(echo "$out" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: [a-z]*: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  for f in $bad; do echo "not formatted: $f (run: $tool -i $f)"; done
  exit 1
fi
if [ $status -ne 0 ]; then
  echo "$out" >&2
  exit 1
fi
