#!/usr/bin/env python3
"""Packs a folder into a zip that depends only on the files' names and bytes:
entries in sorted order, one fixed time stamp, fixed attributes, no owner or
extra fields. Two releases of the same sources thus give the same zip.

usage: deterministic-zip.py OUT.zip FOLDER  (the folder's own name is the
top entry, as when zipping it from its parent)"""
import os
import sys
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def entry(name, is_folder):
    info = zipfile.ZipInfo(name + ("/" if is_folder else ""), FIXED_TIME)
    info.create_system = 0  # MS-DOS and Windows: no Unix owner or mode
    info.external_attr = 0x10 if is_folder else 0x20  # folder, archive
    info.compress_type = zipfile.ZIP_STORED if is_folder else zipfile.ZIP_DEFLATED
    return info


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    out, folder = sys.argv[1], os.path.normpath(sys.argv[2])
    parent, top = os.path.split(folder)
    names = []
    for path, folders, files in os.walk(folder):
        relative = os.path.relpath(path, parent).replace(os.sep, "/")
        names.append((relative, True))
        names.extend((relative + "/" + f, False) for f in files)
    with zipfile.ZipFile(out + ".tmp", "w") as archive:
        for name, is_folder in sorted(names):
            if is_folder:
                archive.writestr(entry(name, True), b"")
            else:
                with open(os.path.join(parent, name), "rb") as source:
                    archive.writestr(entry(name, False), source.read(), zipfile.ZIP_DEFLATED, 9)
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
