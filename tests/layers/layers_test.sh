#!/bin/bash
# Each folder below the top builds on the folders under it only: fails on an include of,
# or a link to, a folder above. Usage: layers_test.sh SOURCE_DIR
set -u
cd "$1" || exit 2

# The folders each one may use besides itself, from the ground up.
declare -A below=(
    [base]=""
    [platform]=""
    [model]="base"
    [effects]="base model"
    [capture]="base effects model platform"
    [desktop]="base model platform"
)

status=0
for folder in base platform model effects capture desktop; do
    allowed=" $folder ${below[$folder]} "
    if [[ ! -f $folder/CMakeLists.txt ]]; then
        echo "$folder: no such folder"
        status=1
        continue
    fi
    while IFS=: read -r file line text; do
        used=$(sed -E 's/.*include[[:space:]]*"([a-z_]+)\/.*/\1/' <<<"$text")
        if [[ $allowed != *" $used "* ]]; then
            echo "$file:$line: $folder includes $used"
            status=1
        fi
    done < <(grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$folder")
    for library in $(grep -oE 'orvalin_[a-z_]+' "$folder/CMakeLists.txt" | sort -u); do
        used=${library#orvalin_}
        if [[ $used != settings && $allowed != *" $used "* ]]; then
            echo "$folder/CMakeLists.txt: $folder links $library"
            status=1
        fi
    done
done
exit $status
