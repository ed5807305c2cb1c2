#!/usr/bin/env python3
"""Fails when a file of a layer folder includes a folder that is not its own layer or one under it.

The build already compiles each library against an include root that holds only the folders it may
see, but that root never meets a header that no file of its own folder includes (the tests and the
higher layers see every folder), nor an include written as a path relative to the file ("../ui/x.h").
This check reads every source and header of every layer folder instead.

usage: check_layers.py <source dir> <folder>=<visible,folders> ...
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def breaches(root, folder, visible, folders):
    found = []
    base = os.path.join(root, folder)
    for name in sorted(os.listdir(base)):
        if not name.endswith((".h", ".cpp", ".c", ".rc")):
            continue
        path = os.path.join(base, name)
        with open(path, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(2).replace("\\", "/")
                where = f"{folder}/{name}:{number}: {line.strip()}"
                if target.startswith("../") or "/../" in target or target.startswith("./"):
                    found.append(f"{where} (a relative path passes around the layer's include root)")
                    continue
                first = target.split("/", 1)[0] if "/" in target else None
                if first in folders and first not in visible:
                    found.append(f"{where} ({folder} may include only {', '.join(sorted(visible))})")
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    root = argv[1]
    layers = {}
    for arg in argv[2:]:
        folder, _, visible = arg.partition("=")
        layers[folder] = set(filter(None, visible.split(","))) | {folder}
    folders = set(layers)
    # every folder of source beside the layers must be one of them, so a new folder is not missed
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name)
        if name in folders or not os.path.isdir(path) or name.startswith("."):
            continue
        if name in ("build", "cmake", "resources", "scripts", "tests", "bench", "third_party"):
            continue
        if any(f.endswith((".h", ".cpp")) for f in os.listdir(path)):
            print(f"{name}/ holds source but is not a layer of the check")
            return 1
    found = []
    for folder, visible in sorted(layers.items()):
        found += breaches(root, folder, visible, folders)
    for line in found:
        print(line)
    print(f"{len(layers)} layer folders read, {len(found)} includes out of their layer")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
