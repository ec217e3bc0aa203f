#!/usr/bin/env python3
"""Makes the small file-format fixtures of tests/platform/fixtures with tools that are not ours:
Python's plistlib and zipfile, Info-ZIP's zip and FFmpeg. Damaged files are made from sound ones
by changing the bytes that show one fault each.

Run from the repository's root: tools/make-format-fixtures.py
"""

import datetime
import os
import plistlib
import shutil
import struct
import subprocess
import tempfile
import zipfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "platform", "fixtures")
# Fixed times keep the archives' bytes the same from one run to the next.
FIXED_TIME = (2020, 1, 5, 12, 0, 0)
FIXED_STAMP = "202001051200"


def path(*parts):
    full = os.path.join(ROOT, *parts)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    return full


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- property lists

def plist_fixtures():
    value = {
        "String": "Grüße \u2603 <&>",
        "Negative": -1,
        "Large": 9007199254740993,
        "Real": 0.1,
        "True": True,
        "False": False,
        "Date": datetime.datetime(2016, 2, 28, 13, 30, 15),
        "Old": datetime.datetime(1800, 1, 1, 0, 0, 0),
        "Far": datetime.datetime(2200, 6, 1, 12, 0, 0),
        "Data": b"\x00\x01\xfe\xff",
        "Array": ["a", 2, {"Nested": [True]}],
        "Empty": {},
    }
    write("plist/python-xml.plist", plistlib.dumps(value, fmt=plistlib.FMT_XML, sort_keys=True))
    write("plist/python-binary.plist", plistlib.dumps(value, fmt=plistlib.FMT_BINARY, sort_keys=True))
    # A key whose value is missing: libplist would read this as an empty dictionary.
    write("plist/dangling-key.plist", b"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
\t<key>ContentVersion</key>
\t<string>1.0</string>
\t<key>PlayInOrder</key>
</dict>
</plist>
""")


# ---------------------------------------------------------------- string tables

STRINGS_TEXT = """/* Deck texts, with both comment forms and the escapes. */
"DeckTitle" = "Seventies \\"Fever\\"";
// A line comment
"DeckDescription" = "Line one\\nLine two\\tTabbed \\\\ back";
"Snowman" = "\\U2603 and \\u00e9";
Unquoted = Word;
"Grüße" = "Straße";
"""


def strings_fixtures():
    write("strings/utf8.strings", STRINGS_TEXT.encode("utf-8"))
    write("strings/utf16le-bom.strings", b"\xff\xfe" + STRINGS_TEXT.encode("utf-16-le"))
    write("strings/utf16be-bom.strings", b"\xfe\xff" + STRINGS_TEXT.encode("utf-16-be"))
    write("strings/utf16le-no-bom.strings", STRINGS_TEXT.encode("utf-16-le"))
    table = {"DeckTitle": "Seventies \"Fever\"", "DeckDescription": "Line one\nLine two\tTabbed \\ back",
             "Snowman": "\u2603 and \u00e9", "Unquoted": "Word", "Grüße": "Straße"}
    write("strings/plist-xml.strings", plistlib.dumps(table, fmt=plistlib.FMT_XML))
    write("strings/plist-binary.strings", plistlib.dumps(table, fmt=plistlib.FMT_BINARY))
    # The parse error is on line 3: the semicolon is missing.
    write("strings/missing-semicolon.strings", b'"A" = "1";\n\n"B" = "2"\n"C" = "3";\n')


# ---------------------------------------------------------------- images

def png_bytes(width, height, rows):
    """A true-colour PNG with alpha; rows is the raw RGBA data of each row."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def image_fixtures():
    # 4 x 2: left half opaque red, right half half-transparent blue.
    row = (b"\xff\x00\x00\xff" * 2) + (b"\x00\x00\xff\x80" * 2)
    write("images/red-blue-4x2.png", png_bytes(4, 2, [row, row]))
    # A header that claims 60000 x 60000 pixels over a few bytes of data: a decompression bomb.
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    bomb = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 60000, 60000, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00" * 4096, 9)) + chunk(b"IEND", b""))
    write("images/bomb-60000x60000.png", bomb)
    # A JPEG made by FFmpeg: 16 x 8 of solid green (JPEG keeps no alpha).
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=0x00ff00:s=16x8",
                    "-frames:v", "1", "-q:v", "2", path("images/green-16x8.jpg")], check=True)


# ---------------------------------------------------------------- ZIP archives

def set_times(folder):
    for base, dirs, files in os.walk(folder):
        for name in dirs + files:
            subprocess.run(["touch", "-h", "-t", FIXED_STAMP, os.path.join(base, name)], check=True)


def info_zip(name, folder, *options):
    target = path("zip", name)
    if os.path.exists(target):
        os.remove(target)
    subprocess.run(["zip", "-q", "-r", "-X", *options, target, "."], cwd=folder, check=True)


def header_offsets(data, entry_name):
    """The offsets of an entry's local header and of its central-directory header."""
    local = data.find(b"PK\x03\x04")
    while local >= 0 and data[local + 30:local + 30 + struct.unpack_from("<H", data, local + 26)[0]] != entry_name:
        local = data.find(b"PK\x03\x04", local + 4)
    central = data.find(b"PK\x01\x02")
    while central >= 0 and data[central + 46:central + 46 + struct.unpack_from("<H", data, central + 28)[0]] != entry_name:
        central = data.find(b"PK\x01\x02", central + 4)
    assert local >= 0 and central >= 0, entry_name
    return local, central


def patch_both_headers(data, entry_name, local_field, central_field, change):
    """Changes one 32-bit field of an entry in its local header and in its central-directory header."""
    local, central = header_offsets(data, entry_name)
    for offset in (local + local_field, central + central_field):
        struct.pack_into("<I", data, offset, change(struct.unpack_from("<I", data, offset)[0]))


def zip_fixtures():
    with tempfile.TemporaryDirectory() as folder:
        os.makedirs(os.path.join(folder, "Cards"))
        os.makedirs(os.path.join(folder, "en.lproj"))
        with open(os.path.join(folder, "Deck.plist"), "wb") as f:
            f.write(plistlib.dumps({"ZEQDeckType": -1, "ZEQDeckTextColor": "255,255,255"}))
        with open(os.path.join(folder, "en.lproj", "Cards.strings"), "w") as f:
            f.write('"12" = "Disco";\n' * 40)
        row = b"\x10\x20\x30\xff" * 8
        with open(os.path.join(folder, "Cards", "12.png"), "wb") as f:
            f.write(png_bytes(8, 8, [row] * 8))
        set_times(folder)
        info_zip("infozip-stored.zip", folder, "-0")
        info_zip("infozip-deflated.zip", folder, "-9")

        # A symbolic link entry (zip -y keeps links as links).
        os.symlink("/etc/passwd", os.path.join(folder, "Cards", "13.png"))
        set_times(folder)
        info_zip("symlink.zip", folder, "-y")

    def python_zip(name, entries, compression=zipfile.ZIP_DEFLATED):
        with zipfile.ZipFile(path("zip", name), "w", compression=compression) as z:
            for entry_name, data in entries:
                info = zipfile.ZipInfo(entry_name, FIXED_TIME)
                info.compress_type = compression
                if entry_name.endswith("/"):
                    info.external_attr = (0o40755 << 16) | 0x10
                else:
                    info.external_attr = 0o100644 << 16
                z.writestr(info, data)

    python_zip("python-zipfile.zip", [("Cards/", b""), ("Cards/1.txt", b"one" * 100), ("Cards/2.txt", b"two"),
                                      ("Deck.strings", '"DeckTitle" = "Zip";\n'.encode())])
    python_zip("zip-slip.zip", [("Cards/1.txt", b"one"), ("../escaped.txt", b"outside")])
    python_zip("absolute-name.zip", [("Cards/1.txt", b"one"), ("/tmp/brovix-absolute.txt", b"outside")])
    python_zip("backslash-name.zip", [("Cards/1.txt", b"one"), ("\\escaped.txt", b"outside")])
    python_zip("lzma.zip", [("Cards/1.txt", b"one" * 100)], zipfile.ZIP_LZMA)

    # A name that holds a NUL: zipfile cuts names at NUL, so the byte is put in afterwards.
    python_zip("nul-name.zip", [("Cards/1.txt", b"one"), ("Cards/2X.txt", b"two")])
    data = bytearray(open(path("zip", "nul-name.zip"), "rb").read())
    data = data.replace(b"Cards/2X.txt", b"Cards/2\x00.txt")
    write("zip/nul-name.zip", bytes(data))

    # The second entry's CRC changed by one byte in both headers, so the archive opens and the
    # mismatch shows only when the entry is read.
    python_zip("crc-flipped.zip", [("Cards/1.txt", b"one" * 100), ("Cards/2.txt", b"two" * 100)])
    data = bytearray(open(path("zip", "crc-flipped.zip"), "rb").read())
    patch_both_headers(data, b"Cards/2.txt", 14, 16, lambda crc: crc ^ 0xFF)
    write("zip/crc-flipped.zip", bytes(data))

    # An entry whose headers claim 1000 bytes while its data inflates to 100000.
    python_zip("size-lie.zip", [("Cards/1.txt", b"one"), ("Cards/big.txt", b"A" * 100000)])
    data = bytearray(open(path("zip", "size-lie.zip"), "rb").read())
    patch_both_headers(data, b"Cards/big.txt", 22, 24, lambda size: 1000)
    write("zip/size-lie.zip", bytes(data))

    # The deflated archive cut in the middle of its central directory.
    data = open(path("zip", "infozip-deflated.zip"), "rb").read()
    write("zip/truncated.zip", data[:len(data) - 60])


if __name__ == "__main__":
    plist_fixtures()
    strings_fixtures()
    image_fixtures()
    zip_fixtures()
    print("Fixtures written to", os.path.normpath(ROOT))
