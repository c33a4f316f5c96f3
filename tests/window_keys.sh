#!/usr/bin/env bash
# The player's own keys in a real window under Xvfb with real key events: a
# settings file maps jump to Space and left and right to A and D. In stage 1
# the arrow keys no longer move the hero (the shield ring stays), the ring
# goes at the first D, and the hero jumps on Space. Screenshots are left in
# the folder given; before that, --keys shows the mapping without a display.
# Usage: window_keys.sh PROGRAM SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
shots=$(realpath -m "$2")
data="$(dirname "$game")/data"
mkdir -p "$shots"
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
echo "window keys test: all checks passed"
