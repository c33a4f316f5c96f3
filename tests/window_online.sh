#!/usr/bin/env bash
# Online with the real program under Xvfb, against the real evneb-board on
# loopback (port 18101): a player proves a stage and shares it with
# `evneb --share`; a second player, in a folder of their own, presses F7 in
# the menu: the Online screen lists the board's stages, the new one first;
# Enter downloads it (its bytes land among the player's stages) and
# practises it, its intro then play; Esc and Y come back to the list, Esc
# to the menu, and Esc ends the program.
# Usage: window_online.sh PROGRAM BOARD ROUTEFINDER SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
boardprogram=$(realpath "$2")
routefinder=$(realpath "$3")
shots=$(realpath -m "$4")
data="$(dirname "$game")/data"
mkdir -p "$shots"
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

port=18101
work=$(mktemp -d)
chmod 755 "$work"
trap 'kill ${gamepid:-} ${boardpid:-} 2>/dev/null || true; stopxvfb; rm -rf "$work"' EXIT

menushown() { samepicture "$1" "$data/menu.bmp"; }
# The title "ONLINE" at the top, and the first line's title under its bar.
onlineshown() { [ "$(brightpixels "$1" 48x8+296+20)" -gt 20 ] && [ "$(brightpixels "$1" 80x8+20+96)" -gt 20 ]; }
# The stage's intro: the list's title gone.
introshown() { [ "$(brightpixels "$1" 48x8+296+20)" -lt 5 ] && notsamepicture "$1" "$data/menu.bmp"; }
pauseshown() { [ "$(brightpixels "$1" 280x8+180+220)" -gt 100 ]; }

startxvfb
mkdir -p "$work/board"
cat >"$work/board.cfg" <<CFG
[board]
workers = 1
[programs]
verifier = $game
prover = $routefinder
[sandbox]
memory = 0
prove = 5
poll = 50
user = 64901
readonly = $(dirname "$game") $(dirname "$routefinder")
CFG
"$boardprogram" --port "$port" --settings "$work/board.cfg" --folder "$work/board" >"$work/board.log" 2>&1 &
boardpid=$!
boardup() { curl -sf "http://127.0.0.1:$port/api/v1/health" >/dev/null; }
for _ in $(seq 100); do boardup && break; sleep 0.1; done
check "the board is up" boardup
mkdir -p "$XDG_CONFIG_HOME/evneb"
printf '[scores]\nname = ANN\n[online]\nboard = http://127.0.0.1:%s\nsubmit = no\n' "$port" \
    >"$XDG_CONFIG_HOME/evneb/settings.cfg"

# The first player's stage, proven, shared from the command line.
cat >"$work/quiet.stage" <<'STAGE'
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
key          K        300   400  key
exit         X        400   350  exit
holdlist     F1
holdchain    F1
lethal       fall
draw         F1 K X shield H lives
STAGE
sha=$(sha256sum "$work/quiet.stage" | cut -d' ' -f1)
check "the route finder proves the stage" "$routefinder" "$work/quiet.stage" --par --seconds 20
XDG_DATA_HOME="$work/ann" "$game" --share "$work/quiet.stage" >"$work/shared.json" 2>"$work/shared.err"
check "--share prints the board's answer" grep -q "\"stage\":\"$sha\"" "$work/shared.json"
listed() { curl -sf "http://127.0.0.1:$port/api/v1/stages/$sha" | grep -q '"state":"listed"'; }
for _ in $(seq 200); do listed && break; sleep 0.1; done
check "the board lists it" listed

# The second player: F7, Enter downloads and practises it.
"$game" --scale 1 --speed 1 2>"$work/stderr" & gamepid=$!
check "the menu is up" shootuntil "$shots/menu.png" menushown
presskey F7
check "F7 opens Online with the board's stages" shootuntil "$shots/online.png" onlineshown
sleep 0.3
presskey Return
check "Enter downloads the stage and shows its intro" shootuntil "$shots/intro.png" introshown
check "the stage is among the player's own, byte for byte" cmp -s "$work/quiet.stage" \
    "$XDG_DATA_HOME/evneb/stages/quiet-yard.stage"
presskey Return
sleep 1
presskey Escape
check "Esc pauses" shootuntil "$shots/pause.png" pauseshown
presskey y
check "Y comes back to the Online screen" shootuntil "$shots/online-again.png" onlineshown
sleep 0.3
presskey Escape
check "Esc returns to the menu" shootuntil "$shots/menu-again.png" menushown
sleep 0.5
presskey Escape
check "Esc ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0" test "$status" -eq 0
cat "$work/stderr"
check "nothing said about the network" bash -c "! grep -qiE 'board|offline|online' '$work/stderr'"
echo "window online test: all checks passed"
