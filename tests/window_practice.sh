#!/usr/bin/env bash
# Practice with the real program under Xvfb: F5 in the menu opens the stage
# choice, Enter practises stage 1 (its intro, then play); F10 shows the timer
# in the top right corner and hides it again; G brings up the proven route's
# ghost (its name in the lower right corner); Esc and Y come back to the
# stage choice. There the player's own stage (a quiet one, with nothing that
# can kill) is offered last: after a step to the right R starts its attempt
# again at once, the hero back at its start and shielded. Esc and Y, Esc to
# the menu and Esc end the program.
# Usage: window_practice.sh PROGRAM SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
shots=$(realpath -m "$2")
data="$(dirname "$game")/data"
mkdir -p "$shots"
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

work=$(mktemp -d)
trap 'kill ${gamepid:-} 2>/dev/null || true; stopxvfb; rm -rf "$work"' EXIT

# Pixels of the shield's blue (0, 0, 255) in a region WxH+X+Y.
bluepixels() {
    convert "$1" -crop "$2" +repage -fx "(r<0.05&&g<0.05&&b>0.95)?1:0" -format "%[fx:round(mean*w*h)]" info:
}
# Pixels of the chosen line's dark blue bar (0, 0, 120) in a region.
barpixels() {
    convert "$1" -crop "$2" +repage -fx "(r<0.05&&g<0.05&&b>0.4&&b<0.55)?1:0" -format "%[fx:round(mean*w*h)]" info:
}
menushown() { samepicture "$1" "$data/menu.bmp"; }
# The title "PRACTICE" over the list, and the chosen line's dark blue bar.
choiceshown() {
    [ "$(brightpixels "$1" 64x8+288+40)" -gt 20 ] && [ "$(barpixels "$1" 400x8+120+100)" -gt 1000 ]
}
# The eighth line (the player's own stage, "QUIET", after the campaign's four
# and the three examples) chosen, under its bar.
ownchosen() {
    [ "$(brightpixels "$1" 40x8+120+184)" -gt 20 ] && [ "$(barpixels "$1" 400x8+120+184)" -gt 1000 ]
}
# The hero at its start on the floor, shielded: the lower half of the shield's ring.
shieldedatstart() { [ "$(bluepixels "$1" 110x40+10+440)" -gt 30 ]; }
# No shield anywhere near the start: the hero has moved.
unshielded() { [ "$(bluepixels "$1" 140x130+0+350)" -eq 0 ]; }
corner() { convert "$1" -crop 172x30+464+4 +repage "$2"; }
timershown() {
    corner "$1" "$work/corner.png"
    notsamepicture "$work/corner.png" "$work/plaincorner.png" && [ "$(brightpixels "$1" 48x8+468+8)" -gt 20 ]
}
timerhidden() {
    corner "$1" "$work/corner.png"
    samepicture "$work/corner.png" "$work/plaincorner.png"
}
ghostnamed() { [ "$(brightpixels "$1" 150x8+484+465)" -gt 60 ]; }
pauseshown() { [ "$(brightpixels "$1" 280x8+180+220)" -gt 100 ]; }

startxvfb
mkdir -p "$XDG_DATA_HOME/evneb/stages"
cat >"$XDG_DATA_HOME/evneb/stages/quiet.stage" <<'STAGE'
evneb-stage 1
number       1
title        quiet yard
cards        stg1 lvl1
background   warehouse
music        none
lives        EV
goal         exit
closing      0
hero         H         10   350  ev
floor        F1        12   -10   400  warehousefloor
key          K        500   400  key
exit         X        560   350  exit
holdlist     F1
holdchain    F1
lethal       fall
draw         F1 K X shield H lives
STAGE
"$game" --scale 1 --speed 1 2>"$work/stderr" & gamepid=$!
check "the menu is up" shootuntil "$shots/menu.png" menushown
presskey F5
check "F5 opens the stage choice" shootuntil "$shots/choice.png" choiceshown
sleep 0.3
presskey Return
sleep 1.5
shoot "$shots/intro.png"
presskey Return
check "Enter practises stage 1: the hero lands at its start" shootuntil "$shots/play.png" shieldedatstart
corner "$shots/play.png" "$work/plaincorner.png"
presskey F10
check "F10 shows the timer" shootuntil "$shots/timer.png" timershown
presskey F10
check "F10 again hides it" shootuntil "$shots/notimer.png" timerhidden
presskey g
check "G brings up the ghost, named" shootuntil "$shots/ghost.png" ghostnamed
presskey Escape
check "Esc pauses" shootuntil "$shots/pause.png" pauseshown
presskey y
check "Y comes back to the stage choice" shootuntil "$shots/choice-again.png" choiceshown
sleep 0.3
for _ in 1 2 3 4 5 6 7; do
    presskey Down
    sleep 0.2
done
check "the player's own stage is offered, chosen" shootuntil "$shots/choice-own.png" ownchosen
presskey Return
sleep 1.5
presskey Return
check "Enter practises it" shootuntil "$shots/own.png" shieldedatstart
# A step or two to the right: the hero has moved and lost its shield.
xdotool keydown Right
sleep 0.15
xdotool keyup Right
check "Right moves the hero" shootuntil "$shots/moved.png" unshielded
presskey r
check "R starts again at its start" shootuntil "$shots/again.png" shieldedatstart
presskey Escape
check "Esc pauses" shootuntil "$shots/pause-own.png" pauseshown
presskey y
check "Y comes back to the stage choice" shootuntil "$shots/choice-last.png" ownchosen
sleep 0.3
presskey Escape
check "Esc returns to the menu" shootuntil "$shots/menu-again.png" menushown
sleep 0.5
presskey Escape
check "Esc ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0" test "$status" -eq 0
cat "$work/stderr"
check "nothing said about the stages, their pars, bests or ghosts" \
    bash -c "! grep -qiE 'stage|par|best|ghost' '$work/stderr'"
echo "window practice test: all checks passed"
