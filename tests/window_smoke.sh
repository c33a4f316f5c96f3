#!/usr/bin/env bash
# The real program in a real window under Xvfb, driven by real key events:
# the title line, the menu, the help screen and the way back, and Esc ending
# the program with status 0; the window's identity as the X server has it
# (its class, its icon, its title, which names the demo while it shows).
# Screenshots are left in the folder given.
# Usage: window_smoke.sh PROGRAM SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
shots=$(realpath -m "$2")
data="$(dirname "$game")/data"
source=$(realpath "$(dirname "$0")/..")
mkdir -p "$shots"
# shellcheck source=xvfb.sh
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

# The window's identity: the class the desktop entry names, and the game's own icon.
window=$(windownamed "EV & NEB") || true
check "the window's title is EV & NEB" test -n "$window"
wmclass=$(xprop -id "$window" WM_CLASS)
echo "$wmclass"
check "its class is evneb" test "$wmclass" = 'WM_CLASS(STRING) = "evneb", "evneb"'
check "the desktop entry names that class" grep -qx "StartupWMClass=evneb" "$source/packaging/evneb.desktop.in"
check "WM_HINTS gives it an icon pixmap" grep -q "bitmap id # to use for icon" <<<"$(xprop -id "$window" WM_HINTS)"
icon=$(xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON)
# The icon's first pixel is the colour of the XPM's first pixel, opaque.
first=$(awk '/^"/ { n++; line = $0; sub(/^"/, "", line)
                    if (n == 1) { split(line, h, " "); colours = h[3]; width = h[4]; next }
                    if (n <= colours + 1) { colour[substr(line, 1, width)] = substr(line, index(line, "#") + 1, 6); next }
                    print colour[substr(line, 1, width)]; exit }' "$source/packaging/evneb.xpm")
echo "_NET_WM_ICON: ${icon:0:60}... (the XPM's first pixel: #$first)"
check "_NET_WM_ICON is the 64x64 icon of the XPM" \
    test "$(cut -d, -f1-3 <<<"$icon")" = "_NET_WM_ICON = 64, 64, $((0xff000000 | 0x$first))"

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

# The demo says so in the title while it shows; Esc ends it, and the title is the game's again.
(cd "$elsewhere" && exec "$game" --scale 1 --demo) & gamepid=$!
check "the demo's window is titled EV & NEB - demo" windownamed "EV & NEB - demo"
# The title line takes no key; from then on the demo sees a live Esc at its every read.
escended() {
    for _ in $(seq 20); do
        presskey Escape
        sleep 0.4
        [ -n "$(xdotool search --name '^EV & NEB$' 2>/dev/null)" ] && return 0
    done
    return 1
}
check "once Esc has ended the demo, the title is EV & NEB again" escended
presskey Escape
check "a second Esc ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0" test "$status" -eq 0
echo "window smoke test: all checks passed"
