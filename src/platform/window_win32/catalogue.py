#!/usr/bin/env python3
"""Turns a Qt Linguist catalogue (.ts) into a C++ table for the Win32 window
backend, so that both builds take their texts from the one file.

Usage: catalogue.py INPUT.ts OUTPUT.cpp

Each message becomes {context, source, {forms...}}: UTF-8 texts, written as
octal escapes outside printable ASCII so that no compiler's idea of the
source's encoding can change a byte. Unfinished and obsolete messages are
left out, as Qt's lrelease leaves them out.
"""
import sys
import xml.etree.ElementTree as ET


def literal(text):
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch in '"\\?' or byte < 0x20 or byte > 0x7E:
            out.append("\\%03o" % byte)
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def messages(root):
    for context in root.iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            translation = message.find("translation")
            if translation is None or translation.get("type") in ("unfinished", "obsolete", "vanished"):
                continue
            forms = [f.text or "" for f in translation.iter("numerusform")]
            if message.get("numerus") != "yes":
                forms = [translation.text or ""]
            yield name, message.findtext("source", ""), forms


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    rows = list(messages(ET.parse(argv[1]).getroot()))
    if not rows:
        print("catalogue.py: no finished messages in " + argv[1], file=sys.stderr)
        return 1
    lines = [
        "// Generated from " + argv[1].rsplit("/", 1)[-1] + " by catalogue.py at build time.",
        '#include "platform/window_win32/window_win32_catalogue.h"',
        "",
        "namespace platform::win32 {",
        "",
        "const CatalogueEntry kCatalogue[] = {",
    ]
    for context, source, forms in rows:
        lines.append("    {%s, %s, {%s}, %d}," % (literal(context), literal(source),
                                               ", ".join(literal(f) for f in forms[:2]),
                                               len(forms[:2])))
    lines += ["};", "", "const int kCatalogueSize = %d;" % len(rows), "",
              "}  // namespace platform::win32", ""]
    with open(argv[2], "w", encoding="ascii") as out:
        out.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
