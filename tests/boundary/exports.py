#!/usr/bin/env python3
"""exports.py SRCDIR LIBSO [FOLDER...]: the dynamic symbol table of the shared
library holds exactly the functions and variables the public headers of its
folders declare (libvelmo's by default)."""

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

cxx = sorted(n for n in have if n.startswith("_Z"))
missing = sorted(want - have)
extra = sorted(have - want)
for label, names in (("C++ symbols exported", cxx), ("declared but not exported", missing),
                     ("exported but not declared", extra)):
    if names:
        print(label + ": " + " ".join(names))
if cxx or missing or extra:
    sys.exit(1)
print("%d names exported, each declared by a public header" % len(have))
