#!/usr/bin/env python3
"""Checks which parts of a library may include which, in the libraries made of parts.

    tools/check-header-layers.py [--root <checkout>]

The rules (ARCHITECTURE.md, "Inside the libraries"), all held in the tables below:
- src/DeckManager and src/shelf are layered: a header includes headers of its own part and of the
  parts below it only; sources may include any header of their library.
- In src/DeckManager only manager/, catalogue/, legacy/ and wordlists/ include ZEQDeckManager.h
  (headers and sources alike): a deck never reaches its manager.
- src/game_screen and src/deck_screen have a hub that puts the parts together (the game screen's
  top folder, the deck screen's deck/); every other part, in its headers and sources, includes
  headers of its own part and of the one shared part only (views/, paper/).

An include names the file alone (every part is on its library's include path), in quotes or in
angle brackets, so it is matched by its file name to the header of the library that bears it;
headers of other libraries are not this check's business. A sub-folder or a file that no rule places fails the check, so that a new part is
given its place here. It reads the files as they are on disk, tracked or not, in a second or so.
"""

import argparse
import os
import re
import sys

# The parts from the bottom up: a header sees its own part and the parts before it.
LAYERED = {
    "src/DeckManager": ("support", "cards", "artwork", "deck", "installation", "wordlists", "legacy", "catalogue", "manager"),
    "src/shelf": ("layout", "decorations", "cells", "overlay", "gate", "credits", "screen", "transitions"),
}

# The hub ("" is the library's top folder) sees every part; the other parts see their own files
# and the shared part's.
HUBBED = {
    "src/game_screen": {"hub": "", "shared": "views", "parts": ("views", "cards", "clocks", "recording")},
    "src/deck_screen": {"hub": "deck", "shared": "paper", "parts": ("bars", "paper", "cards", "results", "camera", "movie")},
}

# Headers that only the parts named may include, in headers and sources alike.
RESTRICTED = {
    ("src/DeckManager", "ZEQDeckManager.h"): ("manager", "catalogue", "legacy", "wordlists"),
}

# Both forms: a header of ours named in angle brackets is found on the same include path.
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")


def library_files(root, library):
    """(part, path relative to the checkout) of every C/C++ file of the library; part "" is the top folder."""
    top = os.path.join(root, library)
    found = []
    for folder, subfolders, files in os.walk(top):
        subfolders.sort()
        relative = os.path.relpath(folder, top)
        part = "" if relative == "." else relative.split(os.sep)[0]
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append((part, os.path.relpath(os.path.join(folder, name), root)))
    return found


def includes_of(path):
    """(line number, included file name) of each #include, quoted or in angle brackets."""
    with open(path, encoding="utf-8", errors="replace") as source:
        text = source.read()
    return [(text.count("\n", 0, match.start()) + 1, os.path.basename(match.group(1) or match.group(2)))
            for match in INCLUDE.finditer(text)]


def label(part):
    return f"{part}/" if part else "the top folder"


def check_library(root, library, parts, may_see):
    """Problems of one library. `may_see(part, is_header)` gives the parts a file of `part` may include."""
    problems = []
    files = library_files(root, library)
    if not files:
        return [f"{library}: no sources found (the tables of tools/check-header-layers.py name it)"]
    headers = {}
    for part, path in files:
        if path.endswith((".h", ".hpp")):
            headers.setdefault(os.path.basename(path), part)
    misplaced = sorted({part for part, _ in files if part not in parts})
    for part in misplaced:
        where = f"{library}/{part}/" if part else f"the top folder of {library}"
        problems.append(f"{where}: not a part the check knows (add it to the tables of tools/check-header-layers.py)")
    for part, path in files:
        if part not in parts:
            continue
        is_header = path.endswith((".h", ".hpp"))
        allowed = may_see(part, is_header)
        for line, name in includes_of(os.path.join(root, path)):
            target = headers.get(name)
            if target is None or target == part:
                pass
            elif allowed is not None and target not in allowed:
                shown = ", ".join(label(p) for p in allowed) or "no other part"
                kind = "a header" if is_header else "a file"
                problems.append(f"{path}:{line}: includes {name} of {label(target)}; {kind} of {label(part)} may include "
                                f"its own part and {shown}")
            only = RESTRICTED.get((library, name))
            if only is not None and part not in only:
                problems.append(f"{path}:{line}: includes {name}, which only {', '.join(label(p) for p in only)} include")
    return problems


def check(root):
    """Every problem found under the checkout `root`, as lines naming file and line."""
    problems = []
    for library, order in LAYERED.items():

        def below(part, is_header, order=order):
            # Sources may use every part of their library.
            return order[: order.index(part)] if is_header else None

        problems += check_library(root, library, order, below)
    for library, rule in HUBBED.items():
        parts = (rule["hub"],) + rule["parts"]

        def shared(part, is_header, rule=rule):
            return None if part == rule["hub"] else (rule["shared"],)

        problems += check_library(root, library, parts, shared)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    options = parser.parse_args()
    problems = check(options.root)
    libraries = len(LAYERED) + len(HUBBED)
    if problems:
        print("Includes that break the rules between the parts of a library (ARCHITECTURE.md, \"Inside the libraries\"):")
        for problem in problems:
            print("  " + problem)
        print(f"{len(problems)} {'problem' if len(problems) == 1 else 'problems'} in {libraries} libraries.")
        return 1
    print(f"The parts of {libraries} libraries include each other as their rules say.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
