#!/usr/bin/env python3
"""Draws the application mark (a keyhole on a rounded square) as PNG icons.

The PNGs beside this script are committed; run it again only to change the
drawing. Uses nothing but the standard library so that it runs anywhere.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 24, 32, 48, 64, 128, 256)
SAMPLES = 4  # per axis, for anti-aliased edges

TOP = (0x2b, 0x6f, 0x8a)     # teal at the top of the square
BOTTOM = (0x12, 0x2c, 0x45)  # deep blue at the bottom
MARK = (0xf4, 0xf1, 0xea)    # the keyhole


def rounded_square(x, y, radius):
    # Inside test for the square [0.06, 0.94]^2 with rounded corners.
    lo, hi = 0.06, 0.94
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and lo <= x <= hi and lo <= y <= hi


def keyhole(x, y):
    # A circle over a tapering slot, centred a little above the middle.
    if (x - 0.5) ** 2 + (y - 0.42) ** 2 <= 0.13 ** 2:
        return True
    if 0.44 <= y <= 0.74:
        half = 0.055 + (y - 0.44) * 0.16
        return abs(x - 0.5) <= half
    return False


def pixel(px, py, size):
    total = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if not rounded_square(x, y, 0.2):
                continue
            if keyhole(x, y):
                colour = MARK
            else:
                t = min(max((y - 0.06) / 0.88, 0.0), 1.0)
                colour = tuple(a + (b - a) * t for a, b in zip(TOP, BOTTOM))
            for i in range(3):
                total[i] += colour[i]
            total[3] += 255
    n = SAMPLES * SAMPLES
    alpha = total[3] / n
    if alpha == 0:
        return (0, 0, 0, 0)
    # Colours were summed only where covered: average over the covered samples.
    covered = total[3] / 255
    return tuple(round(total[i] / covered) for i in range(3)) + (round(alpha),)


def png(size):
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            row.extend(pixel(px, py, size))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    for size in SIZES:
        (out / f"marrowvale-{size}.png").write_bytes(png(size))


if __name__ == "__main__":
    main()
