#!/usr/bin/env python3
"""Writes the window icon "sample" as sample.xpm (GTK) and sample.ico (Windows), 32 x 32.

The picture: a gateway box with two status lights and an antenna sending waves.
Run it from anywhere; it writes next to itself.
"""
import math
import os
import struct

SIZE = 32
PALETTE = {  # XPM key -> RGB; '.' is transparent
    ".": None,
    "k": (0x20, 0x2a, 0x33),  # outline
    "b": (0x2e, 0x6d, 0xb4),  # box
    "l": (0x7f, 0xb2, 0xe5),  # box highlight
    "g": (0x3c, 0xc8, 0x5a),  # light on
    "y": (0xf2, 0xc1, 0x2e),  # light blinking
    "w": (0xe0, 0x6c, 0x2b),  # waves
}


def picture():
    rows = [["."] * SIZE for _ in range(SIZE)]

    def put(x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            rows[y][x] = c

    for y in range(18, 29):  # the box, outlined
        for x in range(3, 29):
            edge = y in (18, 28) or x in (3, 28)
            put(x, y, "k" if edge else ("l" if y == 19 else "b"))
    for x, c in ((7, "g"), (11, "y")):  # two lights
        for dx in range(2):
            for dy in range(2):
                put(x + dx, 23 + dy, c)
    for y in range(8, 18):  # the antenna
        put(22, y, "k")
    for r in (3, 6, 9):  # the waves: arcs left and right of the antenna's tip
        for step in range(-40, 41, 5):
            a = math.radians(step)
            dx, dy = round(r * math.cos(a)), round(r * math.sin(a))
            put(22 + dx, 8 + dy, "w")
            put(22 - dx, 8 + dy, "w")
    return rows


def write_xpm(rows, path):
    lines = ['/* XPM */', 'static const char *const sample_xpm[] = {',
             '"%d %d %d 1",' % (SIZE, SIZE, len(PALETTE))]
    for key, rgb in PALETTE.items():
        lines.append('"%s c %s",' % (key, "None" if rgb is None else "#%02x%02x%02x" % rgb))
    lines += ['"%s",' % "".join(r) for r in rows]
    lines[-1] = lines[-1].rstrip(",")
    lines.append("};")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_ico(rows, path):
    # One 32-bit BMP image: bottom-up BGRA pixels, then the (unused, zero) AND mask.
    pixels = b""
    for row in reversed(rows):
        for key in row:
            rgb = PALETTE[key]
            pixels += b"\0\0\0\0" if rgb is None else bytes((rgb[2], rgb[1], rgb[0], 255))
    mask = b"\0" * (SIZE * SIZE // 8)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(pixels) + len(mask),
                         0, 0, 0, 0)
    image = header + pixels + mask
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16))
        f.write(image)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    rows = picture()
    write_xpm(rows, os.path.join(here, "sample.xpm"))
    write_ico(rows, os.path.join(here, "sample.ico"))
