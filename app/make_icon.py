#!/usr/bin/env python3
"""Writes sample.ico, the Windows resource icon "sample", from packaging/icons/tarnwick-toolkit.svg.

The SVG is the one source of the icon; the build renders the PNGs of the other platforms.
The .ico holds the same renders (PNG entries) at 16 to 256 pixels. Needs rsvg-convert
(Debian: librsvg2-bin). Run it from anywhere after changing the SVG; it writes next to itself.
"""
import os
import struct
import subprocess

SIZES = (16, 24, 32, 48, 64, 128, 256)


def render(svg, size):
    return subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), svg],
                          check=True, capture_output=True).stdout


def write_ico(images, path):
    offset = 6 + 16 * len(images)
    directory, data = b"", b""
    for size, png in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
        data += png
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)) + directory + data)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    svg = os.path.join(here, "..", "packaging", "icons", "tarnwick-toolkit.svg")
    write_ico([(s, render(svg, s)) for s in SIZES], os.path.join(here, "sample.ico"))
