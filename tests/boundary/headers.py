"""The public headers of the library and what they declare, for the tests
that hold the shared library's exports and the manual pages to them."""

import glob
import os
import re

LIBRARY = ("base", "error", "mem", "io", "unix", "time", "cdb", "net", "dns", "mail")


def public_headers(src, folders=None):
    """Every installed header of the given folders; by default libvelmo's,
    version.h included."""
    headers = [] if folders else [os.path.join(src, "version.h")]
    for h in sorted(glob.glob(os.path.join(src, "*", "*.h"))):
        folder = os.path.basename(os.path.dirname(h))
        if folder in (folders or LIBRARY) and not h.endswith("_impl.h"):
            headers.append(h)
    return headers


def declarations(text):
    """(name, kind, declaration) for each name declared between
    VELMO_BEGIN_DECLS and VELMO_END_DECLS: kind is "function" or
    "variable", the declaration its text on one line without the final ';'."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", " ", text, flags=re.M)
    m = re.search(r"\bVELMO_BEGIN_DECLS\b(.*)\bVELMO_END_DECLS\b", text, flags=re.S)
    if not m:
        return []
    body = m.group(1)
    # Drop the bodies of struct, union and enum definitions.
    while True:
        flat = re.sub(r"\{[^{}]*\}", " ", body)
        if flat == body:
            break
        body = flat
    found = []
    for decl in body.split(";"):
        decl = " ".join(decl.split())
        if not decl or decl.startswith("typedef") or re.fullmatch(r"(struct|union|enum) \w+", decl):
            continue
        decl = re.sub(r"\s*__attribute__\s*\(\(.*?\)\)", "", decl)
        paren = decl.find("(")
        head = decl[:paren] if paren != -1 else re.sub(r"\[.*", "", decl)
        ident = re.findall(r"[A-Za-z_]\w*", head)
        if not ident:
            raise SystemExit("cannot read the declaration: " + decl)
        kind = "function" if paren != -1 and not decl.startswith("extern ") else "variable"
        found.append((ident[-1], kind, decl))
    return found


def declared(text):
    """Names declared between VELMO_BEGIN_DECLS and VELMO_END_DECLS."""
    return {name for name, _, _ in declarations(text)}
