#!/usr/bin/env python3
"""Makes a ZIP archive for tests with Python's zipfile, not with the game's own code.

    make-zip.py <archive> [<folder>] [--entry <name> <text>]...

The files below the folder go in under their paths relative to it, in name order; each --entry
adds one more entry with exactly that name, which may be one the game must refuse ("../x.txt").
"""

import os
import sys
import zipfile


def main(arguments):
    archive_path = arguments[0]
    rest = arguments[1:]
    folder = None
    if rest and rest[0] != "--entry":
        folder, rest = rest[0], rest[1:]
    extra = []
    while rest:
        if rest[0] != "--entry" or len(rest) < 3:
            raise SystemExit("usage: make-zip.py <archive> [<folder>] [--entry <name> <text>]...")
        extra.append((rest[1], rest[2]))
        rest = rest[3:]
    os.makedirs(os.path.dirname(os.path.abspath(archive_path)), exist_ok=True)
    with zipfile.ZipFile(archive_path, "w", zipfile.ZIP_DEFLATED) as archive:
        if folder:
            for root, folders, files in os.walk(folder):
                folders.sort()
                for name in sorted(files):
                    path = os.path.join(root, name)
                    archive.write(path, os.path.relpath(path, folder))
        for name, text in extra:
            archive.writestr(name, text)


if __name__ == "__main__":
    main(sys.argv[1:])
