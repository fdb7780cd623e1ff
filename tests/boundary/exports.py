#!/usr/bin/env python3
"""exports.py SRCDIR LIBSO: the dynamic symbol table of the shared library
holds exactly the functions and variables the public headers declare."""

import glob
import os
import re
import subprocess
import sys

src, libso = sys.argv[1], sys.argv[2]

headers = [os.path.join(src, "version.h")]
for h in sorted(glob.glob(os.path.join(src, "*", "*.h"))):
    folder = os.path.basename(os.path.dirname(h))
    if folder in ("base", "error", "mem", "io", "unix", "time", "cdb", "net", "dns", "mail") \
            and not h.endswith("_impl.h"):
        headers.append(h)


def declared(text):
    """Names declared between VELMO_BEGIN_DECLS and VELMO_END_DECLS."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", " ", text, flags=re.M)
    m = re.search(r"\bVELMO_BEGIN_DECLS\b(.*)\bVELMO_END_DECLS\b", text, flags=re.S)
    if not m:
        return set()
    body = m.group(1)
    # Drop the bodies of struct, union and enum definitions.
    while True:
        flat = re.sub(r"\{[^{}]*\}", " ", body)
        if flat == body:
            break
        body = flat
    names = set()
    for decl in body.split(";"):
        decl = " ".join(decl.split())
        if not decl or decl.startswith("typedef") or re.fullmatch(r"(struct|union|enum) \w+", decl):
            continue
        decl = re.sub(r"__attribute__\s*\(\(.*?\)\)", " ", decl)
        paren = decl.find("(")
        head = decl[:paren] if paren != -1 else re.sub(r"\[.*", "", decl)
        ident = re.findall(r"[A-Za-z_]\w*", head)
        if not ident:
            raise SystemExit("cannot read the declaration: " + decl)
        names.add(ident[-1])
    return names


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
