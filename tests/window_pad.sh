#!/usr/bin/env bash
# A gamepad through the library's own Linux joystick driver, in a real
# window under Xvfb. These machines have no joystick device, so the preloaded
# stand-in (tools/fakejoystick.cpp) turns /dev/input/js0 into a FIFO that this
# script writes the kernel's joystick events into: a standard pad of eight
# axes (left stick, left trigger, right stick, right trigger, d-pad) and
# eleven buttons. Start goes through the menu and the stories, the stick
# within its dead zone leaves the shield ring, Back pauses, the right face
# button (N) plays on, the d-pad's right takes the ring away, the bottom face
# button jumps, Back pauses again, the top face button (Y) quits, and Back
# ends the program.
# Usage: window_pad.sh PROGRAM FAKEJOYSTICK SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
fake=$(realpath "$2")
shots=$(realpath -m "$3")
data="$(dirname "$game")/data"
mkdir -p "$shots"
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

work=$(mktemp -d)
mkfifo "$work/js0"
# Held open for reading and writing, so the FIFO keeps what is written
# before the game opens it and never reads as closed.
exec 3<>"$work/js0"

# What the game said, and whether it still runs, when a check fails.
onfailure() {
    if kill -0 "${gamepid:-0}" 2>/dev/null; then echo "the game still runs"; else echo "the game has ended"; fi
    tail -n 20 "$work/stderr" 2>/dev/null || true
}

startxvfb
trap 'kill ${gamepid:-} 2>/dev/null || true; stopxvfb; exec 3>&-; rm -rf "$work"' EXIT

# One struct js_event as the kernel writes it: time (4 bytes), value (signed,
# 2 bytes), type (1 button, 2 axis, 0x80 the state at opening), number.
padevent() {
    local type=$1 number=$2 value=$(($3 & 0xffff))
    printf '%b' "$(printf '\\x00\\x00\\x00\\x00\\x%02x\\x%02x\\x%02x\\x%02x' \
        $((value & 255)) $((value >> 8)) "$type" "$number")" >&3
}
# Held a quarter of a second: longer than a frame at the slowest speed, even
# under the sanitizers, since a stage reads Esc once a frame.
button() { padevent 1 "$1" 1; sleep 0.25; padevent 1 "$1" 0; }
axis() { padevent 2 "$1" "$2"; }

gameovershown() { [ "$(brightpixels "$1" 640x200+0+0)" -eq 0 ]; }

# What the kernel reports as the device is opened: every axis and button,
# the triggers resting at one end.
for number in 0 1 3 4 6 7; do padevent 0x82 "$number" 0; done
for number in 2 5; do padevent 0x82 "$number" -32767; done
for number in $(seq 0 10); do padevent 0x81 "$number" 0; done

# An empty settings folder: the default mapping.
mkdir -p "$work/config"
XDG_CONFIG_HOME="$work/config" FAKEJOYSTICK="$work/js0" LD_PRELOAD="$fake" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$game" --scale 1 2>"$work/stderr" & gamepid=$!
check "the menu is up" shootuntil "$shots/menu.png" samepicture "$data/menu.bmp"
# The slowest game speed, on the keyboard, which still plays beside the pad.
presskey F2
sleep 0.5
presskey 1
sleep 0.6
button 7          # Start: a campaign starts with story 1
sleep 0.8
button 7          # story 2
sleep 0.8
button 7          # stage 1's intro
sleep 0.8
button 7          # play
check "Start plays through to stage 1, where the hero wears the shield ring" shootuntil "$shots/shield.png" ringshown

axis 0 6000       # the stick a little to the right: within the dead zone
sleep 0.5
shoot "$shots/deadzone.png"
axis 0 0
check "the stick within its dead zone does not move the hero" ringshown "$shots/deadzone.png"

# The pause first, while the shield ring keeps the hero from harm: once it
# has moved, the stage's drone comes down on it every few seconds, and a
# loaded machine's screenshots take long.
button 6          # Back
check "Back shows the pause prompt" shootuntil "$shots/paused.png" promptshown
sleep 0.6         # the prompt reads keys after half a second
button 1          # the right face button: N
check "the right face button plays on" shootuntil "$shots/resumed.png" nopromptshown
check "with the shield ring still up" ringshown "$shots/resumed.png"

# Once the ring is gone the stage's drone comes down on the hero, so the
# d-pad, the jump and the pause follow each other at once and every check of
# them is made on the paused frame.
axis 6 32767      # the d-pad's right
sleep 0.1
axis 6 0
button 0          # the bottom face button
button 6          # and Back at once, while the hero is in the air
check "Back pauses again" shootuntil "$shots/paused-again.png" promptshown
check "the d-pad's right took the ring away" noring "$shots/paused-again.png"
check "the bottom face button jumped: the hero is in the air under the prompt" inair "$shots/paused-again.png"
sleep 0.6
button 3          # the top face button: Y
check "the top face button quits to the game-over picture" shootuntil "$shots/gameover.png" gameovershown
check "and then the menu" shootuntil "$shots/menu-after.png" samepicture "$data/menu.bmp"
button 6
check "Back in the menu ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0" test "$status" -eq 0
check "and says nothing of the pad or the settings" quietabout "$work/stderr"
echo "window pad test: all checks passed"
