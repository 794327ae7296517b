"""Writes a zip archive whose bytes depend only on the files' names and contents.

    make_archive.py ARCHIVE FOLDER NAME...

Each NAME is read from FOLDER and stored in the order given, with one fixed time
and fixed attributes, so the same files always give the same archive.
"""
import pathlib
import sys
import zipfile

FIXED_TIME = (2026, 1, 1, 0, 0, 0)


def main(archive, folder, names):
    with zipfile.ZipFile(archive, "w") as out:
        for name in names:
            entry = zipfile.ZipInfo(name, FIXED_TIME)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 0  # MS-DOS: no Unix permissions recorded
            entry.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE
            out.writestr(entry, (pathlib.Path(folder) / name).read_bytes(), compresslevel=9)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
