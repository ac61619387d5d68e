#!/usr/bin/env python3
"""Checks that no file under a source tree includes a folder of a higher layer, or a folder beside
its own on the same layer. Prints each such include and exits 1 when there is one.

Usage: layer_order.py SRC_DIR
"""
import pathlib
import re
import sys

# Lowest first; folders on one line share a layer and may not use each other. Files directly under
# the source folder (the program entries) stand above all of them.
LAYERS = [
    ["core"],
    ["platform"],
    ["framework"],
    ["record"],
    ["metrics", "files"],
    ["apps", "device"],
    ["agent"],
    ["shell"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
TOP = len(LAYERS)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def layer_of(relative):
    return RANK.get(relative.parts[0], None) if len(relative.parts) > 1 else TOP


def inversions(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp", ".h", ".c"):
            continue
        relative = path.relative_to(src)
        own = relative.parts[0] if len(relative.parts) > 1 else None
        own_rank = layer_of(relative)
        if own_rank is None:
            found.append(f"{relative}: its folder has no layer")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) not in RANK or match.group(1) == own:
                continue
            if RANK[match.group(1)] >= own_rank:
                found.append(f"{relative}:{number}: includes {match.group(1)}/, "
                             f"which is not below {own or 'the program'}")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    src = pathlib.Path(sys.argv[1])
    if not src.is_dir():
        print(f"no such folder: {src}", file=sys.stderr)
        return 2
    found = inversions(src)
    for line in found:
        print(line)
    print(f"{len(found)} include(s) against the layer order")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
