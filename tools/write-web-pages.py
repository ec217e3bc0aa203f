#!/usr/bin/env python3
"""Copies the game's web pages (the content host's front page and the short terms and privacy
pages that the legal card links to) into the folder the content host serves.

    write-web-pages.py <pages folder> <content-host folder>
"""

import os
import shutil
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    pages, output = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.join(output, "legal"), exist_ok=True)
    shutil.copyfile(os.path.join(pages, "index.html"), os.path.join(output, "index.html"))
    for name in ("terms.html", "privacy.html"):
        shutil.copyfile(os.path.join(pages, name), os.path.join(output, "legal", name))


if __name__ == "__main__":
    main()
