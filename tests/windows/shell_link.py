#!/usr/bin/env python3
"""Reads where a Windows shortcut (.lnk, the Shell Link binary format)
points, from its bytes alone: no Windows is needed to resolve it. Prints one
line per part the link holds and is not empty, a name, a tab and the text:

  local_path     the target's full path (LinkInfo's LocalBasePath and
                 CommonPathSuffix, the Unicode copies where present)
  relative_path  the target relative to the link's own folder
  working_dir    the folder the target starts in
  arguments      the target's command-line arguments

Exit status 1, with a line on standard error, for a file that is no shell
link or is cut short.

Usage: shell_link.py LINK.lnk
"""
import struct
import sys
import uuid

SHELL_LINK_CLSID = uuid.UUID("00021401-0000-0000-c000-000000000046")
# LinkFlags
HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME = 0x1, 0x2, 0x4
HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION = 0x8, 0x10, 0x20, 0x40
IS_UNICODE = 0x80
# LinkInfoFlags
VOLUME_ID_AND_LOCAL_BASE_PATH = 0x1


def c_string(data, at, wide):
    """The NUL-ended string at `at`: UTF-16 when `wide`, else the system's
    code page (the paths here are ASCII; cp1252 reads those as they are)."""
    if wide:
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[at:end].decode("utf-16-le")
    end = data.index(b"\0", at)
    return data[at:end].decode("cp1252")


def local_path(info):
    """LinkInfo's full local path of the target, or None."""
    header_size, flags = struct.unpack_from("<II", info, 4)
    if not flags & VOLUME_ID_AND_LOCAL_BASE_PATH:
        return None
    base, _, suffix = struct.unpack_from("<III", info, 16)
    if header_size >= 0x24:  # the Unicode copies follow the ANSI offsets
        base_w, suffix_w = struct.unpack_from("<II", info, 28)
        return c_string(info, base_w, True) + c_string(info, suffix_w, True)
    return c_string(info, base, False) + c_string(info, suffix, False)


def parse(data):
    """{part: text} of the shell link `data`."""
    header_size = struct.unpack_from("<I", data, 0)[0]
    clsid = uuid.UUID(bytes_le=bytes(data[4:20]))
    if header_size != 0x4C or clsid != SHELL_LINK_CLSID:
        raise ValueError("not a shell link (header %#x, class %s)" % (header_size, clsid))
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = header_size
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    parts = {}
    if flags & HAS_LINK_INFO:
        size = struct.unpack_from("<I", data, at)[0]
        path = local_path(data[at:at + size])
        if path is not None:
            parts["local_path"] = path
        at += size
    wide = bool(flags & IS_UNICODE)
    unit = 2 if wide else 1
    # The string data, in this order, each present only with its flag.
    for flag, name in ((HAS_NAME, "name"), (HAS_RELATIVE_PATH, "relative_path"),
                       (HAS_WORKING_DIR, "working_dir"), (HAS_ARGUMENTS, "arguments"),
                       (HAS_ICON_LOCATION, "icon_location")):
        if not flags & flag:
            continue
        count = struct.unpack_from("<H", data, at)[0]
        raw = data[at + 2:at + 2 + unit * count]
        if len(raw) != unit * count:
            raise ValueError("cut short in its %s" % name)
        # Wine counts a closing NUL too, which the format has not.
        parts[name] = raw.decode("utf-16-le" if wide else "cp1252").rstrip("\0")
        at += 2 + unit * count
    return parts


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        parts = parse(data)
    except (ValueError, struct.error, IndexError) as e:
        print("%s: %s" % (argv[1], e), file=sys.stderr)
        return 1
    for name in ("local_path", "relative_path", "working_dir", "arguments"):
        if parts.get(name):
            print("%s\t%s" % (name, parts[name]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
