#!/usr/bin/env bash
# The real program in a real window under Xvfb, driven by real key events:
# the title line, the menu, the help screen and the way back, and Esc ending
# the program with status 0. Screenshots are left in the folder given.
# Usage: window_smoke.sh PROGRAM SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
shots=$(realpath -m "$2")
data="$(dirname "$game")/data"
mkdir -p "$shots"
source "$(dirname "$0")/xvfb.sh"

helpshown() { [ "$(brightpixels "$1" 480x80+20+20)" -gt 1500 ]; }

startxvfb
elsewhere=$(mktemp -d)
trap 'kill $gamepid 2>/dev/null || true; stopxvfb; rm -rf "$elsewhere"' EXIT

# Started from another working directory: the game finds its data beside itself.
(cd "$elsewhere" && exec "$game" --scale 1) & gamepid=$!

check "the title line is drawn" shootuntil "$shots/title.png" titleshown
elsewhere_ink=$(brightpixels "$shots/title.png" 600x400+20+60)
check "nothing else is on the title screen" test "$elsewhere_ink" -eq 0

check "the menu picture fills the window" shootuntil "$shots/menu.png" samepicture "$data/menu.bmp"

presskey F1
check "the help text is drawn" shootuntil "$shots/help.png" helpshown
check "the menu is gone under help" notsamepicture "$shots/help.png" "$data/menu.bmp"

sleep 0.6  # help ignores Enter for its first half second
presskey Return
check "Enter leads back to the menu" shootuntil "$shots/back.png" samepicture "$data/menu.bmp"

presskey Escape
check "Esc ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "the program ends with status 0" test "$status" -eq 0
echo "window smoke test: all checks passed"
