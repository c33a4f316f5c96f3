#!/usr/bin/env bash
# The high-score table with the real program under Xvfb: F4 in the menu
# opens it, with its entry and the entry's mark; Enter on the entry shows its
# run in the window (the demo, kept as the entry's run: its first story
# comes up on its own); Esc ends the run back at the menu; F4 and Esc go to
# the table and back. `--scores` prints the table with no display.
# Usage: window_scores.sh PROGRAM SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
shots=$(realpath -m "$2")
data="$(dirname "$game")/data"
mkdir -p "$shots"
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

work=$(mktemp -d)
trap 'kill ${gamepid:-} 2>/dev/null || true; stopxvfb; rm -rf "$work"' EXIT

menushown() { samepicture "$1" "$data/menu.bmp"; }
# The title and the first row's text, on black, and the mark's green beside it.
tableshown() {
    [ "$(brightpixels "$1" 88x8+40+20)" -gt 60 ] && [ "$(brightpixels "$1" 360x8+40+76)" -gt 200 ] &&
        [ "$(convert "$1" -crop 12x12+426+74 +repage -fuzz 15% -fill white -opaque "rgb(40,200,60)" \
            -fill black +opaque white -format "%[fx:round(mean*w*h)]" info:)" -gt 8 ]
}
# Story 1's picture, drawn whole at (10, 10).
storyshown() {
    local size differ
    size=$(identify -format "%wx%h" "$data/beginning.bmp")
    convert "$1" -crop "$size+10+10" +repage "$work/story.png"
    differ=$(compare -metric AE -fuzz 8% "$work/story.png" "$data/beginning.bmp" null: 2>&1 || true)
    [ "${differ%% *}" -lt 2000 ] 2>/dev/null
}

startxvfb
# A table of one entry whose run is the demo, in a data folder of the test's own.
export XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_DATA_HOME/evneb/runs"
cp "$data/demo.rec" "$XDG_DATA_HOME/evneb/runs/20250301-140211-1.rec"
printf 'evneb-scores 1\n1631 4 2025-03-01T14:05 20250301-140211-1.rec DEMO\n' >"$XDG_DATA_HOME/evneb/scores.txt"

"$game" --scale 1 2>"$work/stderr" & gamepid=$!
check "the menu is up" shootuntil "$shots/menu.png" menushown
presskey F4
check "F4 opens the table, its entry marked" shootuntil "$shots/table.png" tableshown
sleep 0.3
presskey Return
check "Enter plays the entry's run" shootuntil "$shots/run.png" storyshown
sleep 0.5
presskey Escape
check "Esc ends the run at the menu" shootuntil "$shots/menu-after-run.png" menushown
sleep 0.5
presskey F4
check "F4 opens the table again" shootuntil "$shots/table-again.png" tableshown
sleep 0.3
presskey Escape
check "Esc returns to the menu" shootuntil "$shots/menu-after-table.png" menushown
sleep 0.5
presskey Escape
check "Esc ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0" test "$status" -eq 0
check "nothing said about the table or its run" bash -c "! grep -qiE 'table|run|scores' '$work/stderr'"
check "the table is as it was" grep -qx "1631 4 2025-03-01T14:05 20250301-140211-1.rec DEMO" \
    "$XDG_DATA_HOME/evneb/scores.txt"

env -u DISPLAY "$game" --scores >"$work/printed" 2>&1 && status=0 || status=$?
cat "$work/printed"
check "--scores needs no display" test "$status" -eq 0
check "and prints the entry, verified" grep -qE "^ +1  DEMO +1631 +4  2025-03-01T14:05  yes$" "$work/printed"
echo "window scores test: all checks passed"
