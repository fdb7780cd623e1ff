#!/usr/bin/env python3
"""exports.py SRCDIR LIBSO [FOLDER...]: the dynamic symbol table of the shared
library holds exactly the functions and variables the public headers of its
folders declare (libvelmo's by default). libvelmo itself needs no library
but the C library."""

import re
import subprocess
import sys

from headers import declared, public_headers

src, libso = sys.argv[1], sys.argv[2]
headers = public_headers(src, sys.argv[3:])

want = set()
for h in headers:
    with open(h) as f:
        want |= declared(f.read())

nm = subprocess.run(["nm", "-D", "--defined-only", libso], capture_output=True, text=True,
                    check=True).stdout
have = {line.split()[-1].split("@")[0] for line in nm.splitlines() if line.strip()}
# AddressSanitizer adds an __odr_asan.NAME indicator beside every exported
# variable; it belongs to the instrumentation, not to the interface.
have = {n for n in have if not n.startswith("__odr_asan")}

needed = []
if not sys.argv[3:]:
    dynamic = subprocess.run(["readelf", "-d", "-W", libso], capture_output=True, text=True,
                             check=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)
    # The sanitizers' runtimes come with an instrumented build.
    needed = sorted(n for n in needed
                    if n != "libc.so.6" and not re.match(r"lib(asan|ubsan)\.so", n))

cxx = sorted(n for n in have if n.startswith("_Z"))
missing = sorted(want - have)
extra = sorted(have - want)
for label, names in (("C++ symbols exported", cxx), ("declared but not exported", missing),
                     ("exported but not declared", extra),
                     ("libraries needed besides the C library", needed)):
    if names:
        print(label + ": " + " ".join(names))
if cxx or missing or extra or needed:
    sys.exit(1)
print("%d names exported, each declared by a public header" % len(have))
