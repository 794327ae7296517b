#!/usr/bin/env python3
"""Draws the Orvalin icon group into orvalin.ico: a rounded tile holding a disc
whose right half is dimmed. Standard library only; run it after changing the art."""

import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 20, 24, 32, 40, 48, 64, 96, 128, 256)
SAMPLES = 4  # per axis, for anti-aliasing

TILE_TOP = (0x3B, 0x42, 0xA8)
TILE_BOTTOM = (0x1A, 0x1D, 0x4F)
DISC_LIGHT = (0xF4, 0xF5, 0xFF)
DISC_DIM = (0x5A, 0x5F, 0x9E)


def inside_rounded_square(x, y, radius):
    """x, y in 0..1; the tile fills the square with rounded corners."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def shade(x, y):
    """Colour and coverage (0 or 1) of one sample."""
    if not inside_rounded_square(x, y, 0.22):
        return (0, 0, 0), 0
    distance = math.hypot(x - 0.5, y - 0.5)
    if distance <= 0.30:
        return (DISC_LIGHT if x < 0.5 else DISC_DIM), 1
    t = y
    return tuple(round(a + (b - a) * t) for a, b in zip(TILE_TOP, TILE_BOTTOM)), 1


def render(size):
    """Rows of premultiplication-free BGRA pixels, top row first."""
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour, hit = shade((px + (sx + 0.5) / SAMPLES) / size,
                                        (py + (sy + 0.5) / SAMPLES) / size)
                    if hit:
                        covered += 1
                        for i in range(3):
                            total[i] += colour[i]
            alpha = round(255 * covered / SAMPLES ** 2)
            rgb = [round(c / covered) if covered else 0 for c in total]
            row += bytes((rgb[2], rgb[1], rgb[0], alpha))
        rows.append(bytes(row))
    return rows


def as_dib(size, rows):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(reversed(rows))
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)  # alpha decides; the mask stays clear


def as_png(size, rows):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    raw = b''
    for row in rows:
        rgba = bytearray(row)
        for i in range(0, len(rgba), 4):
            rgba[i], rgba[i + 2] = rgba[i + 2], rgba[i]
        raw += b'\0' + bytes(rgba)
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))


def main():
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name('orvalin.ico')
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, as_png(size, rows) if size == 256 else as_dib(size, rows)))
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        directory += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    output.write_bytes(directory + b''.join(data for _, data in images))


if __name__ == '__main__':
    main()
