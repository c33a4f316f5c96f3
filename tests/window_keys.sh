#!/usr/bin/env bash
# The player's own keys in a real window under Xvfb with real key events: a
# settings file maps jump to Space and left and right to A and D. In stage 1
# the arrow keys no longer move the hero (the shield ring stays), the ring
# goes at the first D, and the hero jumps on Space. Screenshots are left in
# the folder given; before that, --keys shows the mapping without a display.
# Then short taps with sound audible: every 50 ms tap of a digit on the
# settings screen and of F1 in the menu is taken.
# Usage: window_keys.sh PROGRAM SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
shots=$(realpath -m "$2")
data="$(dirname "$game")/data"
mkdir -p "$shots"
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

config=$(mktemp -d)
mkdir -p "$config/evneb"
cat >"$config/evneb/settings.cfg" <<'EOF'
# Keys on the left hand
[keys]
jump = SPACE
left = A
right = D
EOF
cp "$config/evneb/settings.cfg" "$config/written.cfg"

# --keys shows what the file did, with no display at all.
shown=$(env -u DISPLAY XDG_CONFIG_HOME="$config" timeout 10 "$game" --keys 2>&1) && status=0 || status=$?
check "--keys needs no display and exits with 0 (got $status)" test "$status" -eq 0
for row in "jump        SPACE " "left        A " "right       D " "enter       ENTER "; do
    check "--keys shows '$row'" grep -qF -- "$row" <<<"$shown"
done

startxvfb
trap 'kill ${gamepid:-} 2>/dev/null || true; stopxvfb; rm -rf "$config"' EXIT


XDG_CONFIG_HOME="$config" "$game" --scale 1 2>"$config/stderr" & gamepid=$!
check "the menu is up" shootuntil "$shots/menu.png" samepicture "$data/menu.bmp"
# The slowest game speed leaves the most time before the first drone comes down.
presskey F2
sleep 0.5
presskey 1
sleep 0.6
presskey Return   # the menu: a campaign starts with story 1
sleep 0.8
presskey Return   # story 2
sleep 0.8
presskey Return   # stage 1's intro
sleep 0.8
presskey Return   # play
check "the hero wears the shield ring in stage 1" shootuntil "$shots/shield.png" ringshown
check "and stands on the floor" standing "$shots/shield.png"

xdotool keydown Right keydown Up
sleep 0.3
xdotool keyup Right keyup Up
sleep 0.3
shoot "$shots/arrows.png"
check "Right and Up no longer move the hero: the ring stays" ringshown "$shots/arrows.png"
check "and the hero stands where it stood" standing "$shots/arrows.png"

presskey d
check "the first D takes the ring away" shootuntil "$shots/moved.png" noring
check "the hero still stands" standing "$shots/moved.png"

presskey space
check "the hero jumps on Space" shootuntil "$shots/jump.png" inair

kill "$gamepid"
wait "$gamepid" || true
check "the settings file is as the player wrote it" cmp "$config/evneb/settings.cfg" "$config/written.cfg"
# No pad on this machine: the keyboard plays alone and nothing is said of it.
check "nothing is said of a pad or the settings" quietabout "$config/stderr"

# While sound can be heard the library's own thread feeds the sound device
# (ALSA's file plugin stands in for a card) and takes the window's events in
# as well. The game's own recording shows which taps it took.
mkdir -p "$config/home"
cat >"$config/home/.asoundrc" <<ASOUNDRC
pcm.!default { type file  slave.pcm "null"  file "$config/sound.raw"  format "raw" }
ASOUNDRC
tap() { xdotool mousemove 320 240 keydown "$1" sleep 0.05 keyup "$1"; }
HOME="$config/home" XDG_CONFIG_HOME="$config" "$game" --scale 1 --record "$config/taps.rec" 2>"$config/stderr" &
gamepid=$!
check "the menu is up with sound" shootuntil "$shots/menu-sound.png" samepicture "$data/menu.bmp"
sleep 0.5
check "sound is being played" test "$(stat -c %s "$config/sound.raw")" -gt 100000
digits=(3 7 5 9 1 8)
for digit in "${digits[@]}"; do
    xdotool mousemove 320 240 keydown F2 sleep 0.15 keyup F2
    sleep 0.5
    tap "$digit"
    sleep 0.6
done
for _ in 1 2 3 4 5; do
    tap F1
    sleep 0.8
    presskey Return # back from help
    sleep 0.6
done
presskey Escape
waitfor "$gamepid" 5 || kill "$gamepid"
wait "$gamepid" || true
taken=$(grep -oE '^(speed [1-9]|menu F1)' "$config/taps.rec" | tr '\n' ' ')
expected="$(printf 'speed %s ' "${digits[@]}")$(printf 'menu F1 %.0s' 1 2 3 4 5)"
check "every 50 ms tap is taken with sound audible (taken: $taken)" test "$taken" = "$expected"
check "and nothing is said on stderr" test ! -s "$config/stderr"
echo "window keys test: all checks passed"
