#!/usr/bin/python3
"""Make the test prefix's stand-in "Segoe UI" family from Debian's Open Sans.

Usage: make-segoe-standin.py OUTDIR [--source DIR]

Writes OUTDIR/segoeui.ttf (Regular) and OUTDIR/seguisb.ttf (Semibold). Only
the naming changes; the outlines stay Open Sans. The files are for a Wine
prefix used by the tests and are never committed.
"""

import argparse
import os
import sys

from fontTools.ttLib import TTFont

SOURCE_DIR = "/usr/share/fonts/truetype/open-sans"

# output file, source file, {name id: value}; ids 1/2 follow the Windows
# convention (legacy family holds the weight), 16/17 the typographic names.
FACES = [
    ("segoeui.ttf", "OpenSans-Regular.ttf", {
        1: "Segoe UI",
        2: "Regular",
        3: "Orvalin stand-in: Segoe UI Regular",
        4: "Segoe UI",
        6: "SegoeUI",
        16: "Segoe UI",
        17: "Regular",
    }),
    ("seguisb.ttf", "OpenSans-Semibold.ttf", {
        1: "Segoe UI Semibold",
        2: "Regular",
        3: "Orvalin stand-in: Segoe UI Semibold",
        4: "Segoe UI Semibold",
        6: "SegoeUI-Semibold",
        16: "Segoe UI",
        17: "Semibold",
    }),
]

# (platformID, platEncID, langID): Windows Unicode English (US), Mac Roman.
PLATFORMS = [(3, 1, 0x409), (1, 0, 0)]


def rename(font, names):
    table = font["name"]
    table.names = [r for r in table.names if r.nameID not in names]
    for name_id, value in names.items():
        for platform, encoding, language in PLATFORMS:
            table.setName(value, name_id, platform, encoding, language)


def make_face(source, target, names):
    font = TTFont(source)
    rename(font, names)
    font.save(target)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("outdir")
    parser.add_argument("--source", default=SOURCE_DIR)
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    for target, source, names in FACES:
        source_path = os.path.join(args.source, source)
        if not os.path.isfile(source_path):
            print(f"make-segoe-standin: missing {source_path} "
                  "(install fonts-open-sans)", file=sys.stderr)
            return 1
        make_face(source_path, os.path.join(args.outdir, target), names)
    return 0


if __name__ == "__main__":
    sys.exit(main())
