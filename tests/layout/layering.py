#!/usr/bin/env python3
"""Checks every #include "..." of the library, install/ and tools/ against
the layering table in CONTRIBUTING.md, and that no files include each other in a
loop. Prints FILE:LINE for each include the table does not allow; exit 1 then.

The table sits in CONTRIBUTING.md between the lines `<!-- layering -->` and
`<!-- /layering -->`, one row a line: the files a row covers, then what they
may include. A pattern ending in '/' is every file of that folder; others
are shell patterns over paths (`error/strerr*`). `public` is every header
of a library folder that is installed, that is, not an `_impl.h`. A file
may include what any row covering it allows; a file no row covers is an
error.
"""

import fnmatch
import os
import re
import sys

LIBRARY = ["base", "error", "mem", "io", "unix", "time", "cdb", "net", "dns", "mail", "tls"]
CHECKED = LIBRARY + ["install", "tools"]
TABLE = "CONTRIBUTING.md"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_table(top):
    text = open(os.path.join(top, TABLE), encoding="utf-8").read()
    m = re.search(r"<!-- layering -->\n(.*?)<!-- /layering -->", text, re.S)
    if not m:
        sys.exit(TABLE + " has no layering table between <!-- layering --> and <!-- /layering -->")
    rows = []
    for line in m.group(1).splitlines():
        words = line.split()
        if len(words) < 2 or words[0] in ("```", "files") or words[0].startswith("#"):
            continue
        allowed = [] if words[1:] == ["nothing"] else words[1:]
        rows.append((words[0], allowed))
    if not rows:
        sys.exit(TABLE + ": the layering table has no rows")
    return rows


def matches(pattern, path):
    if pattern == "public":
        folder = path.split("/")[0]
        return folder in LIBRARY and path.endswith(".h") and not path.endswith("_impl.h")
    if pattern.endswith("/"):
        return path.startswith(pattern)
    return fnmatch.fnmatchcase(path, pattern)


def resolve(top, source, name):
    """The included file as a path from the top, or None when it is not in the tree."""
    for base in (os.path.dirname(source), ""):
        path = os.path.normpath(os.path.join(base, name))
        if not path.startswith("..") and os.path.isfile(os.path.join(top, path)):
            return path
    return None


def sources(top):
    for folder in CHECKED:
        for root, _, files in os.walk(os.path.join(top, folder)):
            for f in files:
                if f.endswith((".cc", ".h", ".c")):
                    yield os.path.relpath(os.path.join(root, f), top)


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else "."
    rows = read_table(top)
    problems = []
    graph = {}
    for src in sorted(sources(top)):
        covering = [allowed for pattern, allowed in rows if matches(pattern, src)]
        if not covering:
            problems.append(f"{src}: no row of the layering table covers this file")
            continue
        graph[src] = []
        with open(os.path.join(top, src), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(top, src, m.group(1))
                if target is None:
                    problems.append(f'{src}:{number}: "{m.group(1)}" is not a file of the tree')
                    continue
                graph[src].append((target, number))
                if not any(matches(p, target) for allowed in covering for p in allowed):
                    problems.append(f"{src}:{number}: includes {target}, which the layering table "
                                    f"does not allow")
    # Loops, file by file.
    state = {}

    def visit(node, trail):
        state[node] = 1
        for target, number in graph.get(node, []):
            if state.get(target) == 1:
                path = trail + [node]
                loop = path[path.index(target):] + [target]
                problems.append(f"{node}:{number}: include loop {' -> '.join(loop)}")
            elif target not in state:
                visit(target, trail + [node])
        state[node] = 2

    for node in graph:
        if node not in state:
            visit(node, [])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
