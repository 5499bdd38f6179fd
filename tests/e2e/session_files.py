#!/usr/bin/env python3
"""Reads the two session files of an end-to-end run: prints
"rollback N history M" (the number of whole sessions in each), then the
key paths, value names and texts that the rollback sessions hold. Exits 1
when a file is damaged."""
import struct
import sys

HEADER = b"Version 1.5.1.0"


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("cut short at %d" % self.at)
        piece = self.data[self.at:self.at + n]
        self.at += n
        return piece

    def u8(self):
        return self.take(1)[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def text(self):
        return self.take(self.u32()).decode("latin1")

    def commands(self, names):
        count = struct.unpack("<i", self.take(4))[0]
        for _ in range(max(count, 0)):
            image = self.take(1576)
            names.append(image[12:532].split(b"\0")[0].decode("latin1"))
            names.append(image[532:792].split(b"\0")[0].decode("latin1"))

    def files(self):
        count = struct.unpack("<i", self.take(4))[0]
        self.take(280 * max(count, 0))

    def backups(self, names):
        for _ in range(self.u32()):
            is_key = self.u8()
            self.u32()
            names.append(self.text())
            if not is_key:
                names.append(self.text())
                self.u32()
                self.take(self.u32())


def sessions(path, read_one):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(HEADER):
        raise ValueError("%s: no header" % path)
    r, count, names = Reader(data), 0, []
    r.at = len(HEADER)
    while r.at < len(data):
        read_one(r, names)
        count += 1
    return count, names


def rollback(r, names):
    r.take(16)
    r.u8()
    for _ in range(6):
        r.commands(names)
    r.backups(names)
    r.backups(names)
    for _ in range(2):
        names.extend(r.text() for _ in range(r.u32()))
    for _ in range(r.u32()):
        names.append(r.text())
        r.take(r.u32())


def history(r, names):
    r.take(16)
    for _ in range(3):
        r.files()
    r.u8()
    for _ in range(6):
        r.commands([])
    for kind in [2] * 7 + [1] * 2 + [2] * 2:
        for _ in range(r.u32()):
            for _ in range(kind):
                r.text()
    for _ in range(r.u32()):
        r.text()
    r.take(12)


try:
    undone, names = sessions(sys.argv[1], rollback)
    recorded, _ = sessions(sys.argv[2], history)
except (OSError, ValueError) as error:
    print(error)
    sys.exit(1)
print("rollback %d history %d" % (undone, recorded))
print("\n".join(n for n in names if n))
