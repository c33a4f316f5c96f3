#!/usr/bin/env bash
# Plays the real program in a real window under Xvfb with real key events:
# a campaign reaches stage 1, the shield ring goes at the first arrow key, Esc
# pauses, N resumes, Esc and Y end in the game-over picture and the menu; and
# the window's close button in the middle of a stage ends the program with
# status 0. Usage: window_play.sh PROGRAM CLOSEWINDOW SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
closewindow=$(realpath "$2")
shots=$(realpath -m "$3")
data="$(dirname "$game")/data"
mkdir -p "$shots"
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

startxvfb
trap 'kill ${gamepid:-} 2>/dev/null || true; stopxvfb' EXIT

gameovershown() { [ "$(brightpixels "$1" 640x200+0+0)" -eq 0 ] && samepicture_region "$1"; }
samepicture_region() {
    convert "$data/go.bmp" -fill black -opaque magenta "$shots/go-on-black.png"
    local differ
    differ=$(convert "$1" -crop 240x60+200+210 +repage miff:- | compare -metric AE -fuzz 8% - "$shots/go-on-black.png" null: 2>&1 || true)
    [ "${differ%% *}" -lt 300 ] 2>/dev/null
}
startstageone() {
    check "the menu is up" shootuntil "$shots/menu.png" samepicture "$data/menu.bmp"
    presskey Return   # the menu: a campaign starts with story 1
    sleep 0.8
    presskey Return   # story 2
    sleep 0.8
    presskey Return   # stage 1's intro
    sleep 0.8
    presskey Return   # play
}

"$game" --scale 1 & gamepid=$!
startstageone
check "the hero wears the shield ring in stage 1" shootuntil "$shots/shield.png" ringshown
presskey Right
check "the first arrow key takes the ring away" shootuntil "$shots/moved.png" noring

presskey Escape
check "Esc shows the pause prompt" shootuntil "$shots/paused.png" promptshown
sleep 0.6          # the prompt reads keys after half a second
presskey n
check "N resumes play" shootuntil "$shots/resumed.png" nopromptshown

presskey Escape
check "Esc pauses again" shootuntil "$shots/paused-again.png" promptshown
sleep 0.6
presskey y
check "Y ends the campaign in the game-over picture" shootuntil "$shots/gameover.png" gameovershown
check "and then the menu" shootuntil "$shots/menu-after.png" samepicture "$data/menu.bmp"
presskey Escape
check "Esc ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0" test "$status" -eq 0

# The close button in the middle of a stage.
"$game" --scale 1 & gamepid=$!
startstageone
check "stage 1 is being played" shootuntil "$shots/before-close.png" ringshown
window=$(xdotool search --name "EV & NEB" | head -1)
"$closewindow" "$window"
check "the close button ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0" test "$status" -eq 0
echo "window play test: all checks passed"
