#!/bin/sh
# manlint.sh PAGE...: mandoc finds nothing to warn about in any page.
set -eu
command -v mandoc >/dev/null || { echo "mandoc is missing: apt-get install mandoc (or make deps)" >&2; exit 1; }
[ $# -gt 0 ] || { echo "no manual pages given" >&2; exit 1; }
mandoc -T lint -W warning "$@"
echo "$# manual pages pass mandoc -T lint"
