#!/usr/bin/env bash
# Real sound from the real program in a real window under Xvfb. Allegro's ALSA
# driver plays into ALSA's file plugin, which a temporary HOME's .asoundrc sets
# up: the menu's music must be in the file and not silence, and a jump in
# stage 1 must add its effect at the moment of the key press; --mute gives
# silence until M. Without that .asoundrc (no sound card) the game runs as
# before and says so in one line.
# Usage: window_sound.sh PROGRAM CLOSEWINDOW SHOTS_FOLDER
set -euo pipefail
game=$(realpath "$1")
closewindow=$(realpath "$2")
shots=$(realpath -m "$3")
data="$(dirname "$game")/data"
mkdir -p "$shots"
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

home=$(mktemp -d)
trap 'kill ${gamepid:-} 2>/dev/null || true; stopxvfb; rm -rf "$home"' EXIT
out="$home/sound/out.raw"
mkdir -p "$home/sound" "$home/silent"
cat >"$home/sound/.asoundrc" <<ASOUNDRC
pcm.!default { type file  slave.pcm "null"  file "$out"  format "raw" }
ASOUNDRC

# The driver writes unsigned 16-bit stereo at 44,100 Hz: silence is 32768.
# The file plugin takes the sound as fast as the driver mixes it, so offsets
# in the file are read as the file's size at a given moment.
bytesasecond=176400
size() { stat -c %s "$out" 2>/dev/null || echo 0; }
# The loudest sample, as its distance from silence, between two offsets.
loudest() {
    local from=$(($1 / 4 * 4)) to=$(($2 / 4 * 4))
    dd if="$out" iflag=skip_bytes,count_bytes skip="$from" count=$((to - from)) bs=65536 status=none | od -An -v -tu2 -w2 |
        awk '{ d = $1 - 32768; if (d < 0) d = -d; if (d > m) m = d } END { print m + 0 }'
}
ringshown() {
    local r b
    read -r r b <<< "$(convert "$1" -format "%[fx:round(255*p{115,435}.r)] %[fx:round(255*p{115,435}.b)]" info:)"
    [ "$r" -lt 40 ] && [ "$b" -gt 200 ]
}

startxvfb

# With a sound device.
HOME="$home/sound" "$game" --scale 1 2>"$home/stderr" & gamepid=$!
check "the menu is up" shootuntil "$shots/menu.png" samepicture "$data/menu.bmp"
sleep 1
now=$(size)
check "sound is being played" test "$now" -gt "$bytesasecond"
music=$(loudest $((now - bytesasecond)) "$now")
check "the menu's music is in it and is not silence (loudest $music)" test "$music" -gt 1500

presskey Return   # a campaign: story 1
sleep 0.8
presskey Return   # story 2
sleep 0.8
presskey Return   # stage 1's intro
sleep 0.8
presskey Return   # play
check "stage 1 is being played" shootuntil "$shots/stage.png" ringshown
sleep 1           # the hero stands on its floor
before=$(size)
xdotool keydown Up
sleep 0.1
xdotool keyup Up
sleep 0.1
after=$(size)
stretch=$((after - before))
quiet=$(loudest $((before - stretch)) "$before")
jump=$(loudest "$before" "$after")
echo "loudest before the press: $quiet, from the press on: $jump"
check "the jump's effect starts at the key press" test "$jump" -gt $((quiet + 4000))

# Whatever the jump led to, the close button ends the program.
"$closewindow" "$(xdotool search --name "EV & NEB" | head -1)"
check "the close button ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
[ "$status" -eq 0 ] || head -c 20000 "$home/stderr" >&2
check "with status 0" test "$status" -eq 0
check "and nothing on stderr" test ! -s "$home/stderr"

# --mute: the device is open, and all it is given is silence; M brings the
# music back.
rm -f "$out"
HOME="$home/sound" "$game" --scale 1 --mute 2>"$home/stderr" & gamepid=$!
check "the menu is up, muted" shootuntil "$shots/menu-muted.png" samepicture "$data/menu.bmp"
sleep 1
check "--mute gives silence (loudest $(loudest 0 "$(size)"))" test "$(loudest 0 "$(size)")" -lt 50
before=$(size)
presskey m
sleep 1
check "M brings the music back" test "$(loudest "$before" "$(size)")" -gt 1500
presskey Escape
check "Esc ends the program" waitfor "$gamepid" 5
check "M is remembered in the settings file" grep -qx "mute = no" "$XDG_CONFIG_HOME/evneb/settings.cfg"

# Without a sound device: as before, with one line saying so.
HOME="$home/silent" "$game" --scale 1 2>"$home/stderr" & gamepid=$!
check "the menu is up without sound" shootuntil "$shots/menu-silent.png" samepicture "$data/menu.bmp"
presskey Escape
check "Esc ends the program" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0" test "$status" -eq 0
cat "$home/stderr"
check "one line on stderr" test "$(wc -l <"$home/stderr")" -eq 1
check "saying the game plays silently" grep -q "^EV & NEB: no sound (.*); playing silently$" "$home/stderr"
echo "window sound test: all checks passed"
