#!/usr/bin/env bash
# The stage editor in a real window under Xvfb, with real mouse and key
# events: on a 1920x1080 display the window shows the picture doubled, and a
# click at a window's pixel places the chosen piece at the picture's pixel
# under it (half the window's); the editor's own pointer is drawn there.
# Ctrl+S saves, Esc leaves and ends the program. Usage: window_edit.sh PROGRAM SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
shots=$(realpath -m "$2")
mkdir -p "$shots"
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
echo "window_edit: all checks passed"
