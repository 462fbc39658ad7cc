#!/usr/bin/env python3
"""Makes packaging/windows/driftmark.ico, the icon inside driftmark.exe, from the game's PNG icons
(each stored whole: Windows reads PNG images inside an .ico). Run by hand after the PNG icons
change; its output is committed.

    packaging/windows/make_ico.py ICON.png... > packaging/windows/driftmark.ico"""
import struct
import sys


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise SystemExit("not a PNG")
    return struct.unpack(">II", data[16:24])


def main(paths):
    images = [open(p, "rb").read() for p in paths]
    images.sort(key=lambda d: png_size(d)[0])
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for data in images:
        w, h = png_size(data)
        if w > 256 or h > 256:
            raise SystemExit("an icon image is at most 256 pixels")
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    sys.stdout.buffer.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1:])
