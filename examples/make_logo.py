#!/usr/bin/env python3
"""Draws the demo shop's logo (examples/logo.png): a sun over two mountains in
a rounded badge. Nothing but the standard library: the shapes are sampled
four times per pixel in each direction for smooth edges, and the PNG is
written by hand.

    examples/make_logo.py [OUTPUT.png]
"""

import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 120, 72
SAMPLES = 4

BACKGROUND = (255, 255, 255)
BADGE = (18, 78, 120)
SUN = (250, 190, 40)
FAR_MOUNTAIN = (120, 170, 200)
NEAR_MOUNTAIN = (236, 244, 250)


def in_rounded_box(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and left <= x <= right and top <= y <= bottom


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def colour_at(x, y):
    """The colour of the logo at a point, the last shape drawn on top."""
    if not in_rounded_box(x, y, 2, 2, WIDTH - 2, HEIGHT - 2, 14):
        return BACKGROUND
    colour = BADGE
    if math.hypot(x - 82, y - 24) <= 11:
        colour = SUN
    if in_triangle(x, y, (58, 20), (100, 62), (16, 62)):
        colour = FAR_MOUNTAIN
    if in_triangle(x, y, (36, 14), (72, 62), (2, 62)):
        colour = NEAR_MOUNTAIN
    if y > 62:
        colour = BADGE
    return colour


def pixel(px, py):
    total = [0, 0, 0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            c = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            for i in range(3):
                total[i] += c[i]
    return bytes(round(t / SAMPLES ** 2) for t in total)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png():
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(WIDTH)) for y in range(HEIGHT))
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "logo.png"
    with open(target, "wb") as out:
        out.write(png())
