#!/usr/bin/env bash
# The real program on a 1920x1080 display: by default a 1280x960 window that
# shows the 640x480 picture doubled; --scale 1 gives 640x480; and under a
# real window manager (openbox) F11 switches to full screen, with the picture
# doubled and centred on black, and back again, remembering it in the
# settings file. Usage: window_scale.sh PROGRAM SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
shots=$(realpath -m "$2")
data="$(dirname "$game")/data"
mkdir -p "$shots"
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

config=$(mktemp -d)
export XDG_CONFIG_HOME="$config"
xvfbscreen=1920x1080x24 startxvfb
trap 'kill ${gamepid:-} ${wmpid:-} 2>/dev/null || true; stopxvfb; rm -rf "$config"' EXIT

# The menu picture at the given scale, for comparing with a screenshot.
convert "$data/menu.bmp" -scale 200% "$shots/menu-doubled.png"

gamewindow() { xdotool search --name "EV & NEB" 2>/dev/null | head -1; }
# xwininfo, like import, waits for a click when it is given no window.
windowinfo() {
    local id
    id=$(gamewindow)
    [ -n "$id" ] && xwininfo -id "$id"
}
windowsize() { windowinfo | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
windowplace() { windowinfo | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x "," y}'; }
# The window's own picture (not the desktop around it); import asks for a
# click when it is given no window, so never call it without one.
shootwindow() {
    local id
    id=$(gamewindow)
    [ -n "$id" ] && import -window "$id" "$1"
}
menudoubled() { shootwindow "$1" && samepicture "$1" "$shots/menu-doubled.png"; }
menuat1() { shootwindow "$1" && samepicture "$1" "$data/menu.bmp"; }
stopgame() {
    presskey Escape
    check "Esc ends the program" waitfor "$gamepid" 5
    wait "$gamepid" && status=0 || status=$?
    check "with status 0" test "$status" -eq 0
}

# The default: the largest scale that fits.
"$game" & gamepid=$!
check "the default window shows the menu doubled" shootuntil "$shots/default.png" menudoubled
check "the default window is 1280x960" test "$(windowsize)" = 1280x960
stopgame

"$game" --scale 1 & gamepid=$!
check "--scale 1 shows the menu as it is" shootuntil "$shots/scale1.png" menuat1
check "--scale 1 gives a 640x480 window" test "$(windowsize)" = 640x480
stopgame

# Full screen needs a window manager.
openbox >/dev/null 2>&1 & wmpid=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
"$game" & gamepid=$!
check "under a window manager the menu shows doubled" shootuntil "$shots/wm.png" menudoubled
xdotool windowactivate --sync "$(gamewindow)" 2>/dev/null || true
fullscreen() {
    [ "$(windowsize)" = 1920x1080 ] && [ "$(windowplace)" = 0,0 ] || return 1
    import -window root "$1"
    # Doubled and centred: the picture from (320, 60), black around it.
    convert "$1" -crop 1280x960+320+60 +repage "$1.middle.png"
    samepicture "$1.middle.png" "$shots/menu-doubled.png" &&
        [ "$(brightpixels "$1" 320x1080+0+0)" -eq 0 ] && [ "$(brightpixels "$1" 320x1080+1600+0)" -eq 0 ] &&
        [ "$(convert "$1" -crop 1920x60+0+0 -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)" = 0 ] &&
        [ "$(convert "$1" -crop 1920x60+0+1020 -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)" = 0 ]
}
windowedagain() { [ "$(windowsize)" = 1280x960 ] && menudoubled "$1"; }
xdotool keydown F11; sleep 0.1; xdotool keyup F11
check "F11 fills the screen with the picture doubled, centred on black" shootuntil "$shots/fullscreen.png" fullscreen
check "and the settings file remembers it" grep -qx "fullscreen = yes" "$config/evneb/settings.cfg"
xdotool keydown F11; sleep 0.1; xdotool keyup F11
check "F11 again gives back the 1280x960 window" shootuntil "$shots/windowed-again.png" windowedagain
check "and the settings file remembers that" grep -qx "fullscreen = no" "$config/evneb/settings.cfg"
xdotool keydown Escape; sleep 0.1; xdotool keyup Escape
check "Esc ends the program" waitfor "$gamepid" 5

# Started again, it opens full screen from the settings file.
sed -i 's/^fullscreen = no$/fullscreen = yes/' "$config/evneb/settings.cfg"
"$game" & gamepid=$!
check "the settings file opens it in full screen" shootuntil "$shots/fullscreen-from-file.png" fullscreen
kill -TERM "$gamepid"
wait "$gamepid" && status=0 || status=$?
check "SIGTERM ends it with status 143" test "$status" -eq 143
echo "window scale test: all checks passed"
