#!/usr/bin/env python3
"""Checks the resources a pulsegen program must carry: the application icon
(group 1: every size rendered from the SVG, each a PNG image of that size;
the window's and the one pulsegen-wav.exe names to the volume mixer), the
manifest of the window program (resource 1: Common Controls 6 and
per-monitor DPI awareness v2), and the version resource Explorer shows
(every field against the table below, the version and the licence's
copyright line). Reads the PE file itself, so that it sees what the linker
really kept (a static library drops an object nobody refers to).

Usage: resources_check.py PROGRAM.exe VERSION LICENSE
"""
import os
import re
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
SIZES = [16, 20, 24, 32, 40, 48, 64, 128, 256]  # as src/platform/window_win32 renders them

# What each program says of itself, by its file name: its description, and
# whether it opens the window (and so needs the manifest).
PROGRAMS = {
    "pulsegen.exe": ("pulsegen, rectangular pulse-train generator", True),
    "pulsegen-wav.exe": ("pulsegen-wav, rectangular pulse-train WAV writer and player", False),
}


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


def version_node(data, at):
    """One node of a VS_VERSIONINFO tree at `at`: (key, value, children),
    and where the next node may start. Every part is 32-bit aligned from the
    start of the resource."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    p = (key_end + 2 + 3) & ~3
    if kind == 1:  # text, its length in UTF-16 units with the NUL
        value = data[p:p + 2 * value_length].decode("utf-16-le").rstrip("\0")
        p += 2 * value_length
    else:
        value = data[p:p + value_length]
        p += value_length
    children = []
    p = (p + 3) & ~3
    while p < end:
        child, p = version_node(data, p)
        children.append(child)
        p = (p + 3) & ~3
    return (key, value, children), end


def four_numbers(version):
    parts = [int(x) for x in version.split(".")]
    return tuple(parts + [0] * (4 - len(parts)))


def check_version(found, program, version, licence):
    """The problems of the version resource against what `program` must say."""
    data = found.get((RT_VERSION, 1))
    if data is None:
        return ["no version resource 1"]
    (key, fixed, children), _ = version_node(data, 0)
    problems = []
    if key != "VS_VERSION_INFO" or len(fixed) != 52:
        return ["version resource: key %r, fixed part of %d bytes" % (key, len(fixed))]
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    numbers = four_numbers(version)
    if signature != 0xFEEF04BD:
        problems.append("version resource: signature %#x" % signature)
    for name, ms, ls in (("file", file_ms, file_ls), ("product", product_ms, product_ls)):
        got = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        if got != numbers:
            problems.append("fixed %s version %r, expected %r" % (name, got, numbers))

    blocks = {k: c for k, _, c in children}
    tables = blocks.get("StringFileInfo", [])
    translations = [v for k, v, _ in blocks.get("VarFileInfo", []) if k == "Translation"]
    if len(tables) != 1 or len(translations) != 1:
        return problems + ["version resource: %d string tables, %d translations" %
                           (len(tables), len(translations))]
    # Explorer shows the table the translation names.
    language, codepage = struct.unpack("<HH", translations[0])
    table_key, _, strings = tables[0]
    if table_key.upper() != "%04X%04X" % (language, codepage):
        problems.append("string table %s, translation %04x %04x" % (table_key, language, codepage))
    got = {k: v for k, v, _ in strings}

    copyright_line = re.search(r"^Copyright \(c\) \d+ (.+)$", licence, re.M)
    description, _ = PROGRAMS[program]
    expected = {
        "CompanyName": copyright_line.group(1),
        "FileDescription": description,
        "FileVersion": ".".join(str(n) for n in numbers),
        "LegalCopyright": copyright_line.group(0),
        "OriginalFilename": program,
        "ProductName": "pulsegen",
        "ProductVersion": version,
    }
    for field in sorted(set(got) | set(expected)):
        if got.get(field) != expected.get(field):
            problems.append("version string %s is %r, expected %r" %
                            (field, got.get(field), expected.get(field)))
    return problems


def check_icon(found):
    group = found.get((RT_GROUP_ICON, 1))
    if group is None:
        return ["no icon group 1"], []
    problems = []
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
    return problems, sizes


def check_manifest(found):
    manifest = found.get((RT_MANIFEST, 1), b"").decode("utf-8", "replace")
    problems = []
    for needed in ('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"',
                   ">PerMonitorV2, PerMonitor</dpiAwareness>", ">true/pm</dpiAware>",
                   'level="asInvoker"'):
        if needed not in " ".join(manifest.split()):
            problems.append("manifest 1 lacks " + needed)
    return problems


def main(argv):
    if len(argv) != 4 or os.path.basename(argv[1]) not in PROGRAMS:
        print(__doc__, file=sys.stderr)
        return 2
    program, version = os.path.basename(argv[1]), argv[2]
    with open(argv[1], "rb") as f:
        found = resources(f.read())
    with open(argv[3], encoding="utf-8") as f:
        licence = f.read()
    problems, sizes = check_icon(found)
    if PROGRAMS[program][1]:
        problems += check_manifest(found)
    problems += check_version(found, program, version, licence)
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    if not problems:
        print("%s: icon sizes %s;%s version resource of %s" %
              (program, sizes, " manifest with Common Controls 6 and per-monitor DPI v2;"
               if PROGRAMS[program][1] else "", version))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
