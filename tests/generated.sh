#!/usr/bin/env bash
# The generated files kept in the repository are what their generators draw
# now: the pictures and the XPM icon byte for byte, the PNG icons and the
# README's screenshots pixel for pixel (PNG bytes depend on the zlib build).
# Usage: generated.sh SOURCE_FOLDER ARTGEN SCREENSHOTS
set -euo pipefail
source=$(realpath "$1")
artgen=$(realpath "$2")
screenshots=$(realpath "$3")
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT

samepixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }

mkdir -p "$fresh/data" "$fresh/docs"
check "artgen runs" "$artgen" "$fresh/data" --icon "$fresh/evneb.xpm" --pngicons "$fresh/icons"
for file in "$source"/data/*.bmp; do
    check "data/$(basename "$file") is as drawn" cmp -s "$file" "$fresh/data/$(basename "$file")"
done
check "the XPM icon is as drawn" cmp -s "$source/packaging/evneb.xpm" "$fresh/evneb.xpm"
for size in 48 64 128 256; do
    icon=${size}x$size/apps/evneb.png
    check "the ${size}x$size icon is as drawn" samepixels "$source/packaging/icons/$icon" "$fresh/icons/$icon"
done
check "screenshots runs" "$screenshots" "$source/tests/routes" "$fresh/docs"
for picture in menu story stage1 stage2 stage3 stage4 highscores timer ghost mystages editor editorwhy options online; do
    check "docs/$picture.png is as drawn" samepixels "$source/docs/$picture.png" "$fresh/docs/$picture.png"
done
echo "generated files: all checks passed"
