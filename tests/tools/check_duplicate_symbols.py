#!/usr/bin/env python3
"""Fails when one strong symbol is defined in two of the given static libraries.

usage: check_duplicate_symbols.py OBJDUMP LIBRARY.a...

A linker takes the first archive member that defines a symbol it still needs, so a second strong
definition in another library (a stand-in left behind, say) never fails the link: it silently wins or
loses by link order. This check reads every member's symbol table with objdump -t and reports each
global symbol defined, outside a COMDAT section, in more than one library. COMDAT definitions (inline
functions, templates, inline variables) may repeat by design: in ELF they are weak or unique, in PE
they sit in sections whose names carry a "$" suffix.
"""
import collections
import os
import re
import subprocess
import sys

ELF_LINE = re.compile(r"^[0-9a-fA-F]+ (.{7}) (\S+)\s+[0-9a-fA-F]+\s+(?:\.hidden\s+)?(\S+)$")
COFF_LINE = re.compile(r"^\[\s*\d+\]\(sec\s+(-?\d+)\)\(fl 0x[0-9a-f]+\)\(ty\s+[0-9a-f]+\)\(scl\s+(\d+)\) \(nx \d+\) 0x[0-9a-f]+ (\S+)$")


def elf_symbols(text):
    for line in text.splitlines():
        m = ELF_LINE.match(line)
        if not m:
            continue
        flags, section, name = m.groups()
        if section in ("*UND*", "*COM*", "*ABS*"):
            continue
        # flags[0]: l local, g global, u unique, ! both; flags[1]: w weak
        if flags[0] != "g" or flags[1] == "w":
            continue
        yield name


def coff_members(text):
    member = []
    for line in text.splitlines():
        if "file format" in line:
            if member:
                yield member
            member = []
        m = COFF_LINE.match(line)
        if m:
            member.append((int(m.group(1)), int(m.group(2)), m.group(3)))
    if member:
        yield member


def coff_symbols(text):
    for member in coff_members(text):
        # section number -> section name, from each section's own symbol (storage class 3)
        sections = {}
        for sec, scl, name in member:
            if scl == 3 and name.startswith(".") and sec > 0:
                sections.setdefault(sec, name)
        for sec, scl, name in member:
            if scl != 2 or sec <= 0:
                continue  # not external, or undefined / absolute
            if "$" in sections.get(sec, ""):
                continue  # COMDAT
            yield name


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    objdump, libraries = sys.argv[1], sys.argv[2:]
    owners = collections.defaultdict(set)
    for lib in libraries:
        text = subprocess.run([objdump, "-t", lib], check=True, capture_output=True, text=True).stdout
        reader = coff_symbols if "file format pe-" in text else elf_symbols
        for name in reader(text):
            owners[name].add(os.path.basename(lib))
    twice = sorted((name, sorted(libs)) for name, libs in owners.items() if len(libs) > 1)
    for name, libs in twice:
        print(f"{name} is defined in {' and '.join(libs)}")
    if twice:
        print(f"{len(twice)} symbols are defined in more than one library")
        return 1
    print(f"{len(owners)} symbols, each defined in one library")
    return 0


if __name__ == "__main__":
    sys.exit(main())
