#!/usr/bin/env python3
"""Makes packaging/icons/SIZE.png at 64, 128 and 256 pixels, the game's icon: the figure between
two sweeping lines under the stamina bar, in the game's own colours. It is drawn on a 64-pixel
grid: the bars and the frame stay sharp blocks at every size and only the figure's round edge is
drawn finer. Run by hand; its output is committed."""
import math
import struct
import zlib
from pathlib import Path

GRID = 64
SIZES = (64, 128, 256)
BACK = (240, 240, 240, 255)
FRAME = (64, 64, 64, 255)
BLUE = (0, 0, 255, 255)
RED = (224, 56, 56, 255)
BLACK = (0, 0, 0, 255)


def pixel(x, y, size):
    # (gx, gy): the grid cell of the pixel; (cx, cy): its centre in grid units, placed so that at
    # 64 pixels it is the cell itself.
    s = size / GRID
    gx, gy = math.floor((x + 0.5) / s), math.floor((y + 0.5) / s)
    cx, cy = (x + 0.5) / s - 0.5, (y + 0.5) / s - 0.5
    if gx < 2 or gy < 2 or gx >= GRID - 2 or gy >= GRID - 2:
        return FRAME
    if 8 <= gy <= 14 and 8 <= gx <= 55:
        return BLUE
    if 40 <= gx <= 43 and 18 <= gy <= 58:
        return RED
    if 10 <= gx <= 34 and 46 <= gy <= 49:
        return RED
    if (cx - 24.5) ** 2 + (cy - 31.5) ** 2 <= 8.5 ** 2:
        return BLACK
    return BACK


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


out = Path(__file__).with_name("icons")
out.mkdir(exist_ok=True)
for size in SIZES:
    rows = [[pixel(x, y, size) for x in range(size)] for y in range(size)]
    (out / f"{size}.png").write_bytes(png(size, size, rows))
