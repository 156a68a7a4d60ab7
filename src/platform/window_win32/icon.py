#!/usr/bin/env python3
"""Packs square PNG images into one Windows icon file (.ico), each image
stored as PNG, which Windows reads from Vista on.

Usage: icon.py OUTPUT.ico SIZE:IMAGE.png...
"""
import struct
import sys


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    images = []
    for spec in argv[2:]:
        size, path = spec.split(":", 1)
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            print("icon.py: %s is no PNG" % path, file=sys.stderr)
            return 1
        images.append((int(size), data))
    header = struct.pack("<HHH", 0, 1, len(images))  # reserved, type 1 (icon), count
    offset = len(header) + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    with open(argv[1], "wb") as out:
        out.write(header + entries + blobs)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
