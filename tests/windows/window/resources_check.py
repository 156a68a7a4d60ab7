#!/usr/bin/env python3
"""Checks the resources a Windows program that opens the window must carry:
the application icon (group 1: every size rendered from the SVG, each a PNG
image of that size) and the manifest (resource 1: Common Controls 6 and
per-monitor DPI awareness v2). Reads the PE file itself, so that it sees
what the linker really kept (a static library drops an object nobody
refers to).

Usage: resources_check.py PROGRAM.exe
"""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
SIZES = [16, 20, 24, 32, 40, 48, 64, 128, 256]  # as src/platform/window_win32 renders them


def sections(pe):
    offset = struct.unpack_from("<I", pe, 0x3C)[0]
    count = struct.unpack_from("<H", pe, offset + 6)[0]
    optional = struct.unpack_from("<H", pe, offset + 20)[0]
    table = offset + 24 + optional
    for i in range(count):
        name, _, va, raw_size, raw = struct.unpack_from("<8sIIII", pe, table + 40 * i)
        yield name.rstrip(b"\0"), va, raw, raw_size


def resources(pe):
    """{(type, id): bytes} of every resource (first language of each)."""
    rsrc = next((s for s in sections(pe) if s[0] == b".rsrc"), None)
    if rsrc is None:
        raise SystemExit("no .rsrc section: the program carries no resources")
    _, va, raw, _ = rsrc

    def entries(at):
        named, ids = struct.unpack_from("<HH", pe, raw + at + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", pe, raw + at + 16 + 8 * i)
            yield name, target

    found = {}
    for kind, to_names in entries(0):
        for ident, to_langs in entries(to_names & 0x7FFFFFFF):
            _, leaf = next(entries(to_langs & 0x7FFFFFFF))
            data_va, size = struct.unpack_from("<II", pe, raw + leaf)
            found[(kind, ident)] = pe[raw + data_va - va: raw + data_va - va + size]
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        found = resources(f.read())
    problems = []
    group = found.get((RT_GROUP_ICON, 1))
    if group is None:
        problems.append("no icon group 1")
    else:
        count = struct.unpack_from("<H", group, 4)[0]
        sizes = []
        for i in range(count):
            width, _, _, _, _, _, _, image = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            png = found.get((RT_ICON, image), b"")
            side = struct.unpack_from(">I", png, 16)[0] if png[:8] == b"\x89PNG\r\n\x1a\n" else -1
            if side != (width or 256):
                problems.append("icon image %d: %d px in the group, %d in its PNG" %
                                (image, width or 256, side))
            sizes.append(width or 256)
        if sorted(sizes) != SIZES:
            problems.append("icon sizes %r, expected %r" % (sorted(sizes), SIZES))
    manifest = found.get((RT_MANIFEST, 1), b"").decode("utf-8", "replace")
    for needed in ('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"',
                   ">PerMonitorV2, PerMonitor</dpiAwareness>", ">true/pm</dpiAware>",
                   'level="asInvoker"'):
        if needed not in " ".join(manifest.split()):
            problems.append("manifest 1 lacks " + needed)
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    if not problems:
        print("icon sizes %s; manifest with Common Controls 6 and per-monitor DPI v2" % sizes)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
