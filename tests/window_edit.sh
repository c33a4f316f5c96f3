#!/usr/bin/env bash
# The stage editor in a real window under Xvfb, with real mouse and key
# events: on a 1920x1080 display the window shows the picture doubled, and a
# click at a window's pixel places the chosen piece at the picture's pixel
# under it (half the window's); the editor's own pointer is drawn there.
# Ctrl+S saves, Esc leaves and ends the program. Then a stage is made with
# real clicks on a new file: the hero, a floor, the key and the exit placed,
# saved, proven with C (its par kept beside it), and left; `evneb --stage`
# then plays the saved file, its intro naming the par.
# Usage: window_edit.sh PROGRAM SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
shots=$(realpath -m "$2")
mkdir -p "$shots"
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

work=$(mktemp -d)
xvfbscreen=1920x1080x24 startxvfb
trap 'kill ${gamepid:-} 2>/dev/null || true; stopxvfb; rm -rf "$work"' EXIT

# A pixel of a screenshot as "R G B", 0-255.
pixel() { convert "$1" -format "%[fx:round(255*p{$2,$3}.r)] %[fx:round(255*p{$2,$3}.g)] %[fx:round(255*p{$2,$3}.b)]" info:; }
# The panel's dark blue at the strip's left edge, at the bottom of the doubled picture.
panelshown() { read -r r g b <<<"$(pixel "$1" 1 956)"; [ "$r" -lt 40 ] && [ "$g" -lt 40 ] && [ "$b" -ge 30 ] && [ "$b" -lt 60 ]; }
white() { read -r r g b <<<"$(pixel "$1" "$2" "$3")"; [ "$r" -gt 240 ] && [ "$g" -gt 240 ] && [ "$b" -gt 240 ]; }

"$game" --edit "$work/mine.stage" 2>"$work/stderr" & gamepid=$!
check "the editor opens doubled, with its strip at the bottom" shootuntil "$shots/open.png" panelshown

presskey 3   # the patroller
xdotool mousemove 600 200
check "the editor's pointer is drawn under the mouse" shootuntil "$shots/pointer.png" white 600 200
xdotool mousedown 1
sleep 0.2
xdotool mouseup 1
sleep 0.2
xdotool mousemove 320 240 keydown ctrl keydown s
sleep 0.2
xdotool keyup s keyup ctrl
sleep 0.2
presskey Escape
check "Esc on a saved stage ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0 (got $status)" test "$status" -eq 0
check "the stage is saved with the patroller where it was clicked, at half the window's pixel" \
    grep -q "^patroller    P1       300   100  enemy1$" "$work/mine.stage"
cat "$work/stderr" >&2
check "nothing was warned but a missing sound card" test -z "$(grep -v 'no sound' "$work/stderr" || true)"

# Chooses piece $1 and clicks at the picture's pixel ($2, $3): the window's ($2*2, $3*2).
place() {
    presskey "$1"
    xdotool mousemove $(($2 * 2)) $(($3 * 2))
    sleep 0.2
    xdotool mousedown 1
    sleep 0.2
    xdotool mouseup 1
    sleep 0.2
}
# Waits up to 30 s for the file.
appears() {
    for _ in $(seq 150); do
        [ -s "$1" ] && return 0
        sleep 0.2
    done
    return 1
}
"$game" --edit "$work/made.stage" 2>"$work/stderr" & gamepid=$!
check "the editor opens on a new file" shootuntil "$shots/new.png" panelshown
presskey Tab     # the strip to the top, off the floor
place 1 200 340  # the hero, moved to the right
place 2 300 250  # a floor of three tiles, a ledge over the way (its tiles' top-left clicked)
place 8 400 400  # the key, on the floor
place 9 440 350  # the exit, on the floor
shoot "$shots/made.png"
xdotool mousemove 320 240 keydown ctrl keydown s
sleep 0.2
xdotool keyup s keyup ctrl
sleep 0.2
presskey c
check "C proves the saved stage and keeps its par beside it" appears "$work/made.par"
shoot "$shots/proven.png"
presskey Escape
check "Esc on the saved stage ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0 (got $status)" test "$status" -eq 0
cat "$work/made.stage"
cat "$work/made.par"
for line in "^hero         H        200   340  ev$" "^floor        F2         3   300   200  warehousefloor$" \
    "^key          K        400   400  key$" "^exit         X        440   350  exit$"; do
    check "the saved stage has $line" grep -q "$line" "$work/made.stage"
done
par=$(awk '$1 == "par" { print $2 }' "$work/made.par")
check "its par is a number of frames ($par)" test "$par" -gt 0

"$game" --stage "$work/made.stage" --scale 1 2>"$work/stderr" & gamepid=$!
parshown() { [ "$(brightpixels "$1" 120x8+220+310)" -gt 40 ]; }
check "--stage plays it: its intro names the par" shootuntil "$shots/intro.png" parshown
# The shield's blue ring round the hero, landed at its new start.
landed() {
    [ "$(convert "$1" -crop 110x40+200+440 +repage -fx "(r<0.05&&g<0.05&&b>0.95)?1:0" \
        -format "%[fx:round(mean*w*h)]" info:)" -gt 30 ]
}
presskey Return
check "Enter starts it, the hero landing where it was placed" shootuntil "$shots/play.png" landed
echo "window_edit: all checks passed"
