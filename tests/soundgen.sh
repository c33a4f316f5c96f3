#!/usr/bin/env bash
# The sound generator is deterministic and its output is what data/ holds:
# two runs write the same bytes, and both match the committed files.
# Usage: soundgen.sh SOUNDGEN DATA_FOLDER
set -euo pipefail
soundgen=$(realpath "$1")
data=$(realpath "$2")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir "$out/one" "$out/two"
"$soundgen" "$out/one"
"$soundgen" "$out/two"
written=("$out/one"/*)
count=${#written[@]}
[ "$count" -eq 22 ] || { echo "FAILED: $count files written, not 22" >&2; exit 1; }
for file in "$out/one"/*.wav; do
    name=$(basename "$file")
    cmp "$file" "$out/two/$name" || { echo "FAILED: two runs differ in $name" >&2; exit 1; }
    cmp "$file" "$data/$name" || { echo "FAILED: $name differs from the committed one; run soundgen data" >&2; exit 1; }
done
echo "soundgen: 22 files, the same bytes in two runs and in $data"
