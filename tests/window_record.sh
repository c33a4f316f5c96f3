#!/usr/bin/env bash
# Recordings with the real program: a short campaign played with real keys
# under Xvfb and recorded (a run into a death, a pause, and Esc and Y), then
# verified with no display at all, and shown again in the window, where the
# death card and the pause prompt come back on their own.
# Usage: window_record.sh PROGRAM SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
shots=$(realpath -m "$2")
data="$(dirname "$game")/data"
mkdir -p "$shots"
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

work=$(mktemp -d)
trap 'kill ${gamepid:-} 2>/dev/null || true; stopxvfb; rm -rf "$work"' EXIT
recording="$work/game.rec"

# Whether the picture `file` is drawn masked at (x, y) over whatever lies
# beneath: laying it there once more changes (almost) nothing.
cardshown() {
    local shot=$1 file=$2 x=$3 y=$4 size differ
    size=$(identify -format "%wx%h" "$file")
    convert "$shot" -crop "$size+$x+$y" +repage "$work/under.png"
    convert "$file" -transparent magenta "$work/card.png"
    convert "$work/under.png" "$work/card.png" -composite "$work/over.png"
    differ=$(compare -metric AE -fuzz 8% "$work/under.png" "$work/over.png" null: 2>&1 || true)
    [ "${differ%% *}" -lt 300 ] 2>/dev/null
}
deathshown() { cardshown "$1" "$data/aaa.bmp" 180 200; }
menushown() { samepicture "$1" "$data/menu.bmp"; }
# Presses Return once the screen has changed from what `before` shows and
# has stood for the 500 ms in which it reads no key.
returnonnext() {
    local before=$1
    for _ in $(seq 75); do
        shoot "$work/now.png"
        notsamepicture "$work/now.png" "$before" && break
        sleep 0.2
    done
    sleep 0.7
    cp "$work/now.png" "$work/before.png"
    presskey Return
}
# Through the menu, the two stories and stage 1's intro into play.
intostage() {
    shoot "$work/before.png"
    presskey Return                       # the menu or the intro: a campaign
    returnonnext "$work/before.png"       # story 1
    returnonnext "$work/before.png"       # story 2
    returnonnext "$work/before.png"       # the intro: play
}

startxvfb
"$game" --scale 1 --record "$recording" 2>"$work/stderr" & gamepid=$!
check "the menu is up" shootuntil "$shots/menu.png" menushown
intostage
sleep 0.5
xdotool mousemove 320 240 keydown Right
check "running right ends in a death" shootuntil "$shots/death.png" deathshown
xdotool keyup Right
sleep 5                       # the card, stage 1's rest before its teardown, story 1's rest
shoot "$work/before.png"
presskey Return                       # story 1 again
returnonnext "$work/before.png"       # story 2
returnonnext "$work/before.png"       # the intro: play
sleep 0.5
presskey Escape
check "Esc pauses" shootuntil "$shots/paused.png" promptshown
sleep 0.6
presskey y
check "Y leads back to the menu" shootuntil "$shots/menu-after.png" menushown
presskey Escape
check "Esc ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0" test "$status" -eq 0
check "the recording is in place" test -s "$recording"
check "and nothing is left beside it" test ! -e "$recording.part"
echo "the recording: $(wc -l <"$recording") lines, $(wc -c <"$recording") bytes"

# Verified with no display: a death, then a quit, in stage 1, as the screen showed.
(cd "$work" && env -u DISPLAY "$game" --verify "$recording") >"$work/verified" 2>&1 && status=0 || status=$?
cat "$work/verified"
check "--verify needs no display and ends with status 0" test "$status" -eq 0
check "it saw the death" grep -qE "^stage 1: death after [0-9]+ frames$" "$work/verified"
check "then the quit" grep -qE "^stage 1: quit after [0-9]+ frames$" "$work/verified"
check "and the campaign's end" test "$(tail -1 "$work/verified")" = "quit in stage 1"

# Shown again in the window, with no key pressed: the same death and the same pause.
"$game" --scale 1 --replay "$recording" & gamepid=$!
check "the replay reaches stage 1 and its death" shootuntil "$shots/replay-death.png" deathshown
check "then the pause prompt" shootuntil "$shots/replay-paused.png" promptshown
check "and ends back at the menu" shootuntil "$shots/replay-menu.png" menushown
sleep 3                       # past the recording's own Esc, which ends the replay
presskey Escape
check "where the player's Esc ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0" test "$status" -eq 0
echo "window record test: all checks passed"
