#!/bin/sh
# Runs PROGRAM under Valgrind's memcheck with its default settings; any
# error it reports fails the test.
set -u
valgrind=$(PATH="$PATH:/usr/local/bin:/usr/bin" command -v valgrind) || {
  echo "valgrind is missing: install it (Debian package valgrind)" >&2
  exit 1
}
exec "$valgrind" --tool=memcheck --error-exitcode=99 --quiet "$1"
