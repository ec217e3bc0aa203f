#!/usr/bin/env python3
"""Writes the custom-deck folders of the older version of the game that the import tests read:
the folder "Decks" as that version left it in Documents, one folder per deck named "BuildYourOwn"
and the deck's index with at least two digits. Property lists are written with Python's plistlib,
images are PNG files made here, so that the tests read files our own writers did not make.

Run from the repository's root: tools/make-older-custom-deck-fixtures.py
The output is committed, so the tests need no Python.
"""

import os
import plistlib
import shutil
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "DeckManager", "fixtures",
                    "older-custom-decks", "Decks")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def info(folder, value):
    # The older version wrote its dictionary as an XML property list.
    write(os.path.join(ROOT, folder, "info.plist"), plistlib.dumps(value, fmt=plistlib.FMT_XML))


def png(width, height, pixel):
    """An RGBA PNG whose pixel at (x, y) is pixel(x, y)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def photo(width=40, height=60):
    # A gradient, so that a photo taken over whole can be told from a scaled or cropped one.
    return png(width, height, lambda x, y: (x * 6 % 256, y * 4 % 256, 128, 255))


def rendered(folder):
    # The thumbnail and backs the older version rendered; the import never reads them.
    for name in ("image-thumb.png", "image-back.png", "image-back-blank.png"):
        write(os.path.join(ROOT, folder, name), png(4, 6, lambda x, y: (200, 30, 30, 255)))


def main():
    shutil.rmtree(ROOT, ignore_errors=True)

    # Everything the older format holds; the words are stored the most recently added first.
    info("BuildYourOwn01", {
        "title": "Road Trip",
        "description": "Things we saw on the way to the coast",
        "imagePlacement": {"scale": 1.25, "offsetX": 12.5, "offsetY": -8.0, "rotated": False},
        "words": ["Lighthouse", "Cactus", "Windmill"],
    })
    write(os.path.join(ROOT, "BuildYourOwn01", "image.png"), photo())
    rendered("BuildYourOwn01")

    # Texts and words without a photo; an empty description was never set.
    info("BuildYourOwn02", {
        "title": "Kitchen",
        "description": "",
        "imagePlacement": {},
        "words": ["Whisk", "Colander"],
    })
    rendered("BuildYourOwn02")

    # Only what the older version rendered itself: nothing to take over.
    rendered("BuildYourOwn03")

    # A deck that was created and never filled: empty texts, no words, no photo.
    info("BuildYourOwn08", {"title": "", "description": "", "imagePlacement": {}, "words": []})
    rendered("BuildYourOwn08")

    # A damaged dictionary beside a sound photo.
    write(os.path.join(ROOT, "BuildYourOwn04", "info.plist"), b"<?xml version=\"1.0\"?><plist><dict><key>title")
    write(os.path.join(ROOT, "BuildYourOwn04", "image.png"), photo(20, 20))

    # A photo file that is no image, beside a readable dictionary.
    info("BuildYourOwn05", {"title": "Garden", "description": "", "words": ["Rake"]})
    write(os.path.join(ROOT, "BuildYourOwn05", "image.png"), b"not a picture")

    # Names the older version never gave a deck folder.
    info("BuildYourOwn", {"title": "No index", "words": ["Lost"]})
    write(os.path.join(ROOT, "BuildYourOwn06.txt"), b"a file, not a deck folder\n")
    info("Scrapbook", {"title": "Not a deck"})


if __name__ == "__main__":
    main()
