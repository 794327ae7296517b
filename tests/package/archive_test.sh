#!/usr/bin/env bash
# The release archive from two clean builds: the same bytes both times, a checksum file
# that matches, and the three files, unpacked into FOLDER for the program's own test.
#
#   archive_test.sh ROOT FOLDER
set -euo pipefail
root=$1
folder=$2
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

for run in first second; do
    "$root/scripts/package" --out "$work/$run" --build "$work/build-$run" >/dev/null
done
archive=$(cd "$work/first" && ls orvalin-*-win64.zip)
cmp "$work/first/$archive" "$work/second/$archive"
cmp "$work/first/SHA256SUMS" "$work/second/SHA256SUMS"
(cd "$work/first" && sha256sum --check --quiet SHA256SUMS)

rm -rf -- "$folder"
/usr/bin/python3 -m zipfile -e "$work/first/$archive" "$folder"
listed=$(/usr/bin/python3 -c 'import sys, zipfile; print(" ".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$work/first/$archive")
if [ "$listed" != "orvalin.exe LICENSE README.txt" ]; then
    echo "archive_test: the archive holds $listed" >&2
    exit 1
fi
echo "archive_test: $archive is the same from both builds"
