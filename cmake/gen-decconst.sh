#!/bin/sh
# Writes a source defining NAME from the first line of CONF, as decconst
# prints it. Usage: gen-decconst.sh DECCONST NAME CONF HEADER OUTPUT MAX
# The line must hold a whole number from 1 to MAX; anything else stops the
# build with a message naming CONF (decconst itself reads "abc" or "-5" as 0
# and wraps what does not fit).
set -eu
decconst=$1 name=$2 conf=$3 header=$4 output=$5 max=$6
value=$(head -n 1 "$conf" | tr -d ' \t\r')
refuse() {
  echo "$(basename "$conf"): must hold a whole number from 1 to $max, not '$value'" >&2
  exit 1
}
case $value in '' | *[!0-9]*) refuse ;; esac
digits=${value#"${value%%[!0]*}"} # without leading zeros
[ -n "$digits" ] || refuse
[ ${#digits} -le ${#max} ] && [ "$digits" -le "$max" ] || refuse
{
  printf '#include "%s"\n' "$header"
  "$decconst" "$name" "$digits"
} > "$output.tmp"
mv "$output.tmp" "$output"
