#!/bin/sh
# Writes a source defining NAME from the first line of CONF, as decconst
# prints it. Usage: gen-decconst.sh DECCONST NAME CONF HEADER OUTPUT
set -eu
decconst=$1 name=$2 conf=$3 header=$4 output=$5
value=$(head -n 1 "$conf" | tr -d ' \t\r')
{
  printf '#include "%s"\n' "$header"
  "$decconst" "$name" "$value"
} > "$output.tmp"
mv "$output.tmp" "$output"
