#!/usr/bin/env python3
"""Makes packaging/driftmark.png, the game's 64x64 icon: the figure between two sweeping lines
under the stamina bar, in the game's own colours. Run by hand; its output is committed."""
import struct
import zlib
from pathlib import Path

SIZE = 64
BACK = (240, 240, 240, 255)
BLUE = (0, 0, 255, 255)
RED = (224, 56, 56, 255)
BLACK = (0, 0, 0, 255)


def pixel(x, y):
    edge = x < 2 or y < 2 or x >= SIZE - 2 or y >= SIZE - 2
    if edge:
        return (64, 64, 64, 255)
    if 8 <= y <= 14 and 8 <= x <= 55:
        return BLUE
    if 40 <= x <= 43 and 18 <= y <= 58:
        return RED
    if 10 <= x <= 34 and 46 <= y <= 49:
        return RED
    if (x - 24.5) ** 2 + (y - 31.5) ** 2 <= 8.5 ** 2:
        return BLACK
    return BACK


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
Path(__file__).with_name("driftmark.png").write_bytes(png(SIZE, SIZE, rows))
