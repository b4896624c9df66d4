#!/usr/bin/env python3
"""Draws the designer toolbar's pictures as 16 x 16 PNG files (black on clear).

Run it in this folder to make the pictures again after changing a drawing.
"""
import struct
import zlib

SIZE = 16


def png(pixels):
    rows = b"".join(b"\x00" + bytes(v for p in row for v in ((0, 0, 0, 255) if p else (0, 0, 0, 0)))
                    for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def blank():
    return [[0] * SIZE for _ in range(SIZE)]


def hline(p, y, x0, x1):
    for x in range(x0, x1 + 1):
        p[y][x] = 1


def vline(p, x, y0, y1):
    for y in range(y0, y1 + 1):
        p[y][x] = 1


def align(edges):
    """Three bars of different widths lined up on one edge, with the guide line."""
    p = blank()
    for y, width in ((3, 12), (7, 7), (11, 10)):
        for dy in (0, 1):
            if edges == "left":
                hline(p, y + dy, 2, 2 + width - 1)
            elif edges == "right":
                hline(p, y + dy, 13 - width + 1, 13)
            else:
                hline(p, y + dy, 8 - width // 2, 8 + (width - 1) // 2)
    guide = {"left": 1, "right": 14, "center": 8}[edges]
    vline(p, guide, 1, 14)
    return p


def page_center():
    p = align("center")
    vline(p, 0, 0, 15)
    vline(p, 15, 0, 15)
    return p


def glasses():
    p = blank()
    for cx in (4, 11):
        for y in range(5, 11):
            for x in range(cx - 3, cx + 4):
                if abs(((x - cx) ** 2 + (y - 8) ** 2) ** 0.5 - 3) < 0.6:
                    p[y][x] = 1
    hline(p, 7, 7, 8)
    hline(p, 6, 0, 1)
    hline(p, 6, 14, 15)
    return p


for name, pixels in (("KELGLASSES", glasses()), ("KELLEFTALIGN", align("left")),
                     ("KELCENTERALIGN", align("center")), ("KELRIGHTALIGN", align("right")),
                     ("KELPAGECENTER", page_center())):
    with open(name + ".png", "wb") as out:
        out.write(png(pixels))
