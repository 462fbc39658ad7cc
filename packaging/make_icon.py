#!/usr/bin/env python3
"""Makes packaging/icons/SIZE.png at 16, 24, 32, 48, 64, 128, 192, 256 and 512 pixels (192 and 512
for the page's web app manifest), the game's icon: the figure between two sweeping lines under the
stamina bar, in the game's own colours. It is drawn on a 64-pixel grid: from 64 pixels up the bars
and the frame stay sharp blocks and only the figure's round edge is drawn finer; below 64 every
block is moved to the nearest pixel edge and kept at least one pixel thick, so the frame, the bar
and both lines show at 16 pixels too. Run by hand; its output is committed, and the test
icons_are_current makes them again into a directory of its own and compares.

    packaging/make_icon.py [DIRECTORY]     (default: packaging/icons)"""
import math
import struct
import sys
import zlib
from pathlib import Path

GRID = 64
SIZES = (16, 24, 32, 48, 64, 128, 192, 256, 512)
BACK = (240, 240, 240, 255)
FRAME = (64, 64, 64, 255)
BLUE = (0, 0, 255, 255)
RED = (224, 56, 56, 255)
BLACK = (0, 0, 0, 255)


# The blocks, as grid cells from (left, top) to (right, bottom), both included, over the
# background; the frame is the two cells all round.
BLOCKS = ((BLUE, (8, 8, 55, 14)), (RED, (40, 18, 43, 58)), (RED, (10, 46, 34, 49)))
FIGURE = (24.5, 31.5, 8.5)  # centre and radius, in grid units


def pixel(x, y, size):
    # (gx, gy): the grid cell of the pixel; (cx, cy): its centre in grid units, placed so that at
    # 64 pixels it is the cell itself.
    s = size / GRID
    gx, gy = math.floor((x + 0.5) / s), math.floor((y + 0.5) / s)
    cx, cy = (x + 0.5) / s - 0.5, (y + 0.5) / s - 0.5
    if gx < 2 or gy < 2 or gx >= GRID - 2 or gy >= GRID - 2:
        return FRAME
    for colour, (left, top, right, bottom) in BLOCKS:
        if left <= gx <= right and top <= gy <= bottom:
            return colour
    fx, fy, r = FIGURE
    if (cx - fx) ** 2 + (cy - fy) ** 2 <= r ** 2:
        return BLACK
    return BACK


def small_pixel(x, y, size):
    k = size / GRID

    def span(first, last):
        a = round(first * k)
        return a, max(round((last + 1) * k), a + 1)

    frame = max(1, round(2 * k))
    if x < frame or y < frame or x >= size - frame or y >= size - frame:
        return FRAME
    for colour, (left, top, right, bottom) in BLOCKS:
        (x0, x1), (y0, y1) = span(left, right), span(top, bottom)
        if x0 <= x < x1 and y0 <= y < y1:
            return colour
    cx, cy, r = FIGURE
    if ((x + 0.5) / k - 0.5 - cx) ** 2 + ((y + 0.5) / k - 0.5 - cy) ** 2 <= r ** 2:
        return BLACK
    return BACK


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("icons")
out.mkdir(exist_ok=True)
for size in SIZES:
    draw = pixel if size >= GRID else small_pixel
    rows = [[draw(x, y, size) for x in range(size)] for y in range(size)]
    (out / f"{size}.png").write_bytes(png(size, size, rows))
