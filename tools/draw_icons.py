#!/usr/bin/env python3
"""Draws the program icons (a white tick on a calm blue disc) as .ico files.

Each icon holds 8-bit images for the oldest Windows and 32-bit images with
an alpha channel for XP and later, at 16x16 and 32x32. Run it to remake
src/resources/vantrel.ico and vantrel_small.ico; the results are committed.
"""
import math
import struct
import sys

BLUE = (0x2E, 0x6D, 0xB4)
DARK = (0x1D, 0x4A, 0x7F)
WHITE = (0xFF, 0xFF, 0xFF)


def shade(x, y, size):
    """Colour and coverage (0..1) of pixel (x, y), top row first."""
    cx = cy = (size - 1) / 2.0
    r = size / 2.0 - 0.5
    d = math.hypot(x - cx, y - cy)
    if d > r + 0.5:
        return None, 0.0
    coverage = min(1.0, r + 0.5 - d)
    # The tick: two strokes through three points scaled to the icon.
    s = size / 32.0
    pts = [(9 * s, 16.5 * s), (14 * s, 21.5 * s), (23 * s, 11 * s)]
    width = max(1.2, 2.6 * s)
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        vx, vy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy)))
        if math.hypot(x - (x0 + t * vx), y - (y0 + t * vy)) <= width / 2:
            return WHITE, coverage
    return (DARK if d > r - 1.5 * s else BLUE), coverage


def mask_rows(size, opaque):
    stride = ((size + 31) // 32) * 4
    rows = b""
    for y in reversed(range(size)):
        bits = bytearray(stride)
        for x in range(size):
            if not opaque[y][x]:
                bits[x // 8] |= 0x80 >> (x % 8)
        rows += bytes(bits)
    return rows


def image(size, bpp):
    pixels = [[shade(x, y, size) for x in range(size)] for y in range(size)]
    opaque = [[c > 0.5 for (_, c) in row] for row in pixels]
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, 0, 0, 0, 0, 0)
    if bpp == 32:
        body = b""
        for y in reversed(range(size)):
            for x in range(size):
                colour, c = pixels[y][x]
                colour = colour or (0, 0, 0)
                body += bytes((colour[2], colour[1], colour[0], int(round(c * 255))))
        return header + body + mask_rows(size, opaque)
    palette = [(0, 0, 0), BLUE, DARK, WHITE] + [(0, 0, 0)] * 252
    index = {BLUE: 1, DARK: 2, WHITE: 3}
    body = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    stride = (size + 3) // 4 * 4
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            colour, _ = pixels[y][x]
            row[x] = index.get(colour, 0) if opaque[y][x] else 0
        body += bytes(row)
    return header + body + mask_rows(size, opaque)


def write_icon(path, sizes):
    images = [(size, bpp, image(size, bpp)) for size in sizes for bpp in (8, 32)]
    offset = 6 + 16 * len(images)
    out = struct.pack("<HHH", 0, 1, len(images))
    for size, bpp, data in images:
        colours = 0  # 0 means 256 colours or more
        out += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bpp, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, _, data in images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "src/resources"
    write_icon(folder + "/vantrel.ico", [32, 16])
    write_icon(folder + "/vantrel_small.ico", [16])
