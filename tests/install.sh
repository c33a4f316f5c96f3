#!/usr/bin/env bash
# Installs the built game into a temporary prefix and starts the installed
# program under Xvfb from another working directory: it must find its data,
# show the menu and end with Esc. Usage: install.sh BUILD_FOLDER SHOTS_FOLDER
set -euo pipefail
build=$(realpath "$1")
shots=$(realpath -m "$2")
mkdir -p "$shots"
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

prefix=$(mktemp -d)
elsewhere=$(mktemp -d)
trap 'kill ${gamepid:-} 2>/dev/null || true; stopxvfb; rm -rf "$prefix" "$elsewhere"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
check "the program is installed" test -x "$prefix/lib/evneb/evneb"
check "its pictures are installed beside it" test -f "$prefix/lib/evneb/data/menu.bmp"
check "and its sounds" test -f "$prefix/lib/evneb/data/music-menu.wav"
check "bin/evneb starts it" test -x "$prefix/bin/evneb"
check "a desktop entry is installed" grep -q "^Exec=.*/bin/evneb$" "$prefix/share/applications/evneb.desktop"
check "the desktop entry names its icon" grep -q "^Icon=evneb$" "$prefix/share/applications/evneb.desktop"
check "the icon is installed" grep -q "XPM" "$prefix/share/pixmaps/evneb.xpm"
if command -v desktop-file-validate >/dev/null; then
    check "the desktop entry is valid" desktop-file-validate "$prefix/share/applications/evneb.desktop"
fi

startxvfb
(cd "$elsewhere" && exec "$prefix/bin/evneb" --scale 1) & gamepid=$!
check "the installed program shows the menu" shootuntil "$shots/menu.png" samepicture "$prefix/lib/evneb/data/menu.bmp"
presskey Escape
check "Esc ends it" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0" test "$status" -eq 0
echo "install test: all checks passed"
