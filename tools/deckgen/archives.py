"""ZIP archives of deck contents, made the same way on every build.

Entries are relative to the folder given (a deck's "Contents"), folders come before what they hold, and
every entry carries the same time stamp, so that an unchanged deck gives a byte-identical archive.
Pictures are stored as they are (PNG is compressed already); everything else is deflated.
"""

import os
import zipfile

TIMESTAMP = (2024, 1, 1, 0, 0, 0)


def _entries(folder):
    for root, folders, files in os.walk(folder):
        folders.sort()
        relative = os.path.relpath(root, folder)
        if relative != ".":
            yield relative.replace(os.sep, "/") + "/", None
        for name in sorted(files):
            path = os.path.join(root, name)
            yield os.path.relpath(path, folder).replace(os.sep, "/"), path


def zip_folder(folder, archive_path):
    os.makedirs(os.path.dirname(archive_path), exist_ok=True)
    with zipfile.ZipFile(archive_path, "w") as archive:
        for name, path in _entries(folder):
            info = zipfile.ZipInfo(name, TIMESTAMP)
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
                continue
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_STORED if name.endswith(".png") else zipfile.ZIP_DEFLATED
            with open(path, "rb") as handle:
                archive.writestr(info, handle.read())


def zip_files(files, archive_path):
    """files: (name in the archive, path on disk) pairs, in archive order."""
    os.makedirs(os.path.dirname(archive_path), exist_ok=True)
    with zipfile.ZipFile(archive_path, "w") as archive:
        for name, path in files:
            info = zipfile.ZipInfo(name, TIMESTAMP)
            info.external_attr = 0o100644 << 16
            with open(path, "rb") as handle:
                archive.writestr(info, handle.read())
