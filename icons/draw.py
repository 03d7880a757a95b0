#!/usr/bin/env python3
"""Draws the program's icon and writes the icon files of this folder.

Standard library only: the shapes are signed-distance functions sampled 4 x 4 times per pixel,
and PNG, ICO and ICNS are written by hand (PNG through zlib).

    python3 icons/draw.py            # writes 32x32.png, 128x128.png, 128x128@2x.png, icon.ico, icon.icns
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4

TOP = (0x5B, 0x4B, 0xFF)  # indigo
BOTTOM = (0xA0, 0x3C, 0xF0)  # violet


def rounded_square(x, y, half, radius):
    """Signed distance to a square of half-width `half` centred on 0 with rounded corners."""
    qx, qy = abs(x) - half + radius, abs(y) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def capsule(x, y, ax, ay, bx, by, r):
    """Signed distance to a segment from a to b thickened to radius r."""
    px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - r


def mark(x, y):
    """The white mark: a ring with a tail, like a "Q" and a speech bubble at once."""
    ring = abs(math.hypot(x + 0.04, y + 0.04) - 0.22) - 0.075
    tail = capsule(x, y, 0.10, 0.16, 0.24, 0.26, 0.07)
    return min(ring, tail)


def pixel(size, px, py):
    """RGBA of one pixel: the background square and the mark, with coverage as alpha."""
    bg = mark_cover = 0.0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            # Coordinates in [-0.5, 0.5], y down.
            x = (px + (sx + 0.5) / SAMPLES) / size - 0.5
            y = (py + (sy + 0.5) / SAMPLES) / size - 0.5
            if rounded_square(x, y, 0.46, 0.11) <= 0:
                bg += 1
                if mark(x, y) <= 0:
                    mark_cover += 1
    n = SAMPLES * SAMPLES
    if bg == 0:
        return (0, 0, 0, 0)
    t = (px + py) / (2.0 * size)
    base = [TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3)]
    white = mark_cover / bg
    rgb = tuple(int(round(base[i] * (1 - white) + 255 * white)) for i in range(3))
    return rgb + (int(round(255 * bg / n)),)


def render(size):
    """Rows of RGBA pixels, top row first."""
    return [[pixel(size, x, y) for x in range(size)] for y in range(size)]


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def dib(rows):
    """An ICO image as a 32-bit BMP: BGRA bottom row first, then a 1-bit AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    stride = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colour + mask


def ico(images):
    """images: size -> rows. Small sizes as BMP, 256 as PNG, as the system expects."""
    sizes = sorted(images)
    blobs = [png(images[s]) if s >= 256 else dib(images[s]) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, blob in zip(sizes, blobs):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def icns(images):
    kinds = {16: b"icp4", 32: b"icp5", 64: b"icp6", 128: b"ic07", 256: b"ic08", 512: b"ic09"}
    body = b"".join(kinds[s] + struct.pack(">I", 8 + len(p)) + p for s, p in ((s, png(images[s])) for s in sorted(images)))
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    images = {s: render(s) for s in (16, 24, 32, 48, 64, 128, 256, 512)}
    files = {
        "32x32.png": png(images[32]),
        "128x128.png": png(images[128]),
        "128x128@2x.png": png(images[256]),
        "icon.ico": ico({s: images[s] for s in (16, 24, 32, 48, 64, 256)}),
        "icon.icns": icns({s: images[s] for s in (16, 32, 64, 128, 256, 512)}),
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
