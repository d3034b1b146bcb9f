#!/usr/bin/env python3
"""Writes the window icon (an XPM) as an RGBA PNG for the desktop's icon theme.

usage: xpm_to_png.py INPUT.xpm OUTPUT.png
Knows the XPM subset the icon uses: "#rrggbb" colours and None for transparent.
"""
import re
import struct
import sys
import zlib


def read_xpm(path):
    with open(path, encoding="ascii") as f:
        strings = re.findall(r'"((?:[^"\\]|\\.)*)"', f.read())
    width, height, ncolors, cpp = (int(v) for v in strings[0].split()[:4])
    palette = {}
    for line in strings[1:1 + ncolors]:
        key, colour = line[:cpp], line[cpp:].split()
        value = colour[colour.index("c") + 1]
        if value.lower() == "none":
            palette[key] = (0, 0, 0, 0)
        else:
            rgb = int(value.lstrip("#")[:6], 16)
            palette[key] = (rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF, 255)
    rows = []
    for line in strings[1 + ncolors:1 + ncolors + height]:
        rows.append([palette[line[x * cpp:(x + 1) * cpp]] for x in range(width)])
    return width, height, rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    write_png(sys.argv[2], *read_xpm(sys.argv[1]))
