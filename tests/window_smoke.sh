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

startxvfb
elsewhere=$(mktemp -d)
trap 'kill $gamepid 2>/dev/null || true; stopxvfb; rm -rf "$elsewhere"' EXIT

# Started from another working directory: the game finds its data beside itself.
(cd "$elsewhere" && exec "$game") & gamepid=$!

sleep 1.5
shoot "$shots/title.png"
title_ink=$(brightpixels "$shots/title.png" 304x8+20+20)
elsewhere_ink=$(brightpixels "$shots/title.png" 600x400+20+60)
check "the title line is drawn" test "$title_ink" -gt 200
check "nothing else is on the title screen" test "$elsewhere_ink" -eq 0

sleep 2.5
shoot "$shots/menu.png"
check "the menu picture fills the window" samepicture "$shots/menu.png" "$data/menu.bmp"

presskey F1
sleep 0.8
shoot "$shots/help.png"
help_ink=$(brightpixels "$shots/help.png" 480x80+20+20)
check "the help text is drawn" test "$help_ink" -gt 1500
check "the menu is gone under help" notsamepicture "$shots/help.png" "$data/menu.bmp"

presskey Return
sleep 0.8
shoot "$shots/back.png"
check "Enter leads back to the menu" samepicture "$shots/back.png" "$data/menu.bmp"

presskey Escape
check "Esc ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "the program ends with status 0" test "$status" -eq 0
echo "window smoke test: all checks passed"
