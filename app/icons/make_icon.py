#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later

"""Draws Duoscope's icon: two overlapping lenses, red and cyan, white where they overlap
(as red and cyan light add up), on a dark rounded square. Writes the scalable SVG and the
PNG sizes from the same shapes, so that they cannot drift apart.

Run from this folder: python3 make_icon.py
"""
import struct
import zlib

CANVAS = 64
BACK = dict(x=2, y=2, w=60, h=60, r=12, colour=(0x20, 0x22, 0x2a))
RED = dict(cx=24, cy=32, r=16, colour=(0xe0, 0x10, 0x10))
CYAN = dict(cx=40, cy=32, r=16, colour=(0x00, 0xc8, 0xe0))
BOTH = (0xff, 0xff, 0xff)


def hexcolour(c):
    return "#%02x%02x%02x" % c


def svg():
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{CANVAS}" height="{CANVAS}" viewBox="0 0 {CANVAS} {CANVAS}">
  <title>Duoscope</title>
  <defs>
    <clipPath id="red-lens"><circle cx="{RED['cx']}" cy="{RED['cy']}" r="{RED['r']}"/></clipPath>
  </defs>
  <rect x="{BACK['x']}" y="{BACK['y']}" width="{BACK['w']}" height="{BACK['h']}" rx="{BACK['r']}" fill="{hexcolour(BACK['colour'])}"/>
  <circle cx="{RED['cx']}" cy="{RED['cy']}" r="{RED['r']}" fill="{hexcolour(RED['colour'])}"/>
  <circle cx="{CYAN['cx']}" cy="{CYAN['cy']}" r="{CYAN['r']}" fill="{hexcolour(CYAN['colour'])}"/>
  <circle cx="{CYAN['cx']}" cy="{CYAN['cy']}" r="{CYAN['r']}" fill="{hexcolour(BOTH)}" clip-path="url(#red-lens)"/>
</svg>
"""


def inside_circle(c, x, y):
    return (x - c["cx"]) ** 2 + (y - c["cy"]) ** 2 <= c["r"] ** 2


def inside_back(x, y):
    b = BACK
    if not (b["x"] <= x <= b["x"] + b["w"] and b["y"] <= y <= b["y"] + b["h"]):
        return False
    # The rounded corners: inside the square less its corners, or inside a corner circle.
    r = b["r"]
    nx = min(max(x, b["x"] + r), b["x"] + b["w"] - r)
    ny = min(max(y, b["y"] + r), b["y"] + b["h"] - r)
    return (x - nx) ** 2 + (y - ny) ** 2 <= r * r


def sample(x, y):
    red, cyan = inside_circle(RED, x, y), inside_circle(CYAN, x, y)
    if red and cyan:
        return BOTH + (255,)
    if red:
        return RED["colour"] + (255,)
    if cyan:
        return CYAN["colour"] + (255,)
    if inside_back(x, y):
        return BACK["colour"] + (255,)
    return (0, 0, 0, 0)


def png(size, steps=4):
    scale = CANVAS / size
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter type 0
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(steps):
                for sx in range(steps):
                    r, g, b, a = sample((px + (sx + 0.5) / steps) * scale, (py + (sy + 0.5) / steps) * scale)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3]
            n = steps * steps
            if alpha:
                row += bytes([round(acc[0] / alpha), round(acc[1] / alpha), round(acc[2] / alpha), round(alpha / n)])
            else:
                row += bytes(4)
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    with open("duoscope.svg", "w") as f:
        f.write(svg())
    for size in (48, 256):
        with open(f"duoscope-{size}.png", "wb") as f:
            f.write(png(size))
