#!/usr/bin/env python3
"""manpages.py SRCDIR MANDIR: in the installed manual (MANDIR, the share/man
of an installed tree), every function the public headers declare (libvelmo's,
and those of the libraries built beside it) opens with
`man NAME`, on a page that names it and shows its prototype as the header
declares it; every variable they declare is shown on some page; and velmo(3)
refers to every page that is not a link. Prints each fault; exit 1 then."""

import glob
import os
import re
import shlex
import sys

from headers import declarations, public_headers

src, mandir = sys.argv[1], sys.argv[2]
faults = []


def norm(decl):
    """A declaration with one blank where any run of them was, none around
    '*', '(', ')', '[' or ','."""
    decl = " ".join(decl.replace("(void)", "()").split())
    return re.sub(r"\s*([*()\[\],])\s*", r"\1", decl)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def resolve(path, seen=0):
    """The text of a page, following a one-line `.so` link inside mandir."""
    text = read(path)
    m = re.fullmatch(r"\.so (\S+)\n?", text)
    if not m:
        return path, text
    target = os.path.join(mandir, m.group(1))
    if seen > 4 or not os.path.isfile(target):
        raise FileNotFoundError(f"{os.path.relpath(path, mandir)} links to {m.group(1)}, "
                                "which is not installed")
    return resolve(target, seen + 1)


def names(text):
    """The names of a page's NAME section."""
    m = re.search(r"^\.Sh NAME\n(.*?)^\.Nd ", text, re.S | re.M)
    return set(re.findall(r"^\.Nm (\S+)", m.group(1), re.M)) if m else set()


def synopsis(text):
    """The prototypes and variable declarations a page's SYNOPSIS shows."""
    m = re.search(r"^\.Sh SYNOPSIS\n(.*?)^\.Sh ", text, re.S | re.M)
    shown, ftype = set(), None
    for line in (m.group(1).splitlines() if m else []):
        if line.startswith(".Ft "):
            ftype = line[4:]
        elif line.startswith(".Fn ") and ftype is not None:
            words = shlex.split(line[4:])
            args = [] if words[1:] == ["void"] else words[1:]
            shown.add(norm(f"{ftype} {words[0]}({', '.join(args)})"))
            ftype = None
        elif line.startswith(".Vt "):
            shown.add(norm(line[4:].rstrip(" ;")))
    return shown


pages = {}
for path in sorted(glob.glob(os.path.join(mandir, "man*", "*.[1-9]"))):
    try:
        real, text = resolve(path)
    except FileNotFoundError as e:
        faults.append(str(e))
        continue
    pages[path] = (real, text)

variables_shown = set()
for real, text in {v[0]: v for v in pages.values()}.values():
    variables_shown |= synopsis(text)

# libvelmo's headers, and those of the libraries built beside it.
extra = [f for f in ("tls",) if os.path.isdir(os.path.join(src, f))]
for header in public_headers(src) + (public_headers(src, extra) if extra else []):
    for name, kind, decl in declarations(read(header)):
        if kind == "variable":
            if norm(decl) not in variables_shown:
                faults.append(f"{name}: no page shows `{decl}` in its SYNOPSIS")
            continue
        page = os.path.join(mandir, "man3", name + ".3")
        if page not in pages:
            faults.append(f"{name}: `man 3 {name}` finds no page")
            continue
        real, text = pages[page]
        where = os.path.relpath(real, mandir)
        if name not in names(text):
            faults.append(f"{name}: {where} does not name it in its NAME section")
        if norm(decl) not in synopsis(text):
            faults.append(f"{name}: {where} does not show `{decl}` in its SYNOPSIS")

index = os.path.join(mandir, "man3", "velmo.3")
if index not in pages:
    faults.append("velmo(3), the index of the pages, is not installed")
else:
    refs = set(re.findall(r"^\.(?:\S+ )*Xr (\S+) (\d)", pages[index][1], re.M))
    for path, (real, _) in pages.items():
        name, section = os.path.basename(path).rsplit(".", 1)
        if real == path and path != index and (name, section) not in refs:
            faults.append(f"velmo(3) does not list {name}({section})")

for fault in faults:
    print(fault)
if faults:
    sys.exit(1)
print(f"{len(pages)} pages: every function opens with man NAME and shows its prototype")
