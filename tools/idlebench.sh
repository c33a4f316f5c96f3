#!/usr/bin/env bash
# The processor share of the real program on each screen where it waits for
# the player: the title's rest, the menu, help, settings, a story, a stage's
# intro, the pause prompt; and, for comparison, play at game speed 9. Each is
# the program's own share of one core (all its threads), measured from
# /proc over SECONDS seconds on a 1920x1080 Xvfb (scale 2), median of ROUNDS
# runs, with sound audible, muted, and with no sound device. Sound is audible
# through ALSA's file plugin, which a temporary HOME's .asoundrc sets up.
#
# With --taps it counts instead how many short key presses the waiting
# screens take, read from the game's own recording, in each of the three
# ways: ROUNDS times, F2 held 150 ms in the menu and then a digit tapped for
# TAP ms on the settings screen; ROUNDS times, F1 tapped for TAP ms in the
# menu (and Enter on the help screen when it came up).
#
# Builds a Release program unless one is given.
# Usage: tools/idlebench.sh [SECONDS] [ROUNDS] [PROGRAM]
#        tools/idlebench.sh --taps [ROUNDS] [TAP] [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
taps=false
if [ "${1:-}" = --taps ]; then
    taps=true
    shift
    rounds=${1:-20}
    tap=${2:-50}
    game=${3:-}
else
    seconds=${1:-4}
    rounds=${2:-3}
    game=${3:-}
fi
if [ -z "$game" ]; then
    cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DEVNEB_TESTS=OFF >/dev/null
    cmake --build build/bench -j"$(nproc)" --target evneb >/dev/null
    game=build/bench/evneb
fi
menu="$(dirname "$game")/data/menu.bmp"
source tests/xvfb.sh
$taps || xvfbscreen=1920x1080x24
startxvfb
work=$(mktemp -d)
trap 'kill ${gamepid:-} 2>/dev/null || true; stopxvfb; rm -rf "$work"' EXIT

# The three ways sound can be: a HOME and the options for each.
mkdir -p "$work/sound" "$work/silent"
cat >"$work/sound/.asoundrc" <<ASOUNDRC
pcm.!default { type file  slave.pcm "null"  file "$work/sound.raw"  format "raw" }
ASOUNDRC
ways=(audible muted nodevice)
declare -A homes=([audible]="$work/sound" [muted]="$work/sound" [nodevice]="$work/silent")
declare -A options=([audible]="" [muted]="--mute" [nodevice]="")
# Starts the game the way $1 says, with its own settings folder and any further options.
startgame() {
    local way=$1
    shift
    rm -rf "$work/config" "$work/sound.raw"
    mkdir -p "$work/config"
    # shellcheck disable=SC2086
    HOME="${homes[$way]}" XDG_CONFIG_HOME="$work/config" "$game" ${options[$way]} "$@" 2>"$work/stderr" &
    gamepid=$!
}
endgame() {
    kill "$gamepid"
    waitfor "$gamepid" 3 || kill -9 "$gamepid" # a build from before clean ends may hang on SIGTERM
    wait "$gamepid" 2>/dev/null || true
}
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }

if $taps; then
    hold() { xdotool mousemove 320 240 keydown "$1" sleep "$2" keyup "$1"; }
    tapfor=$(awk -v ms="$tap" 'BEGIN { printf "%.3f", ms / 1000 }')
    echo "taps of $tap ms, $rounds rounds each (taken of tapped, from the game's recording)"
    for way in "${ways[@]}"; do
        startgame "$way" --scale 1 --record "$work/taps.rec"
        shootuntil "$work/shot.png" samepicture "$menu"
        for round in $(seq "$rounds"); do
            hold F2 0.15
            sleep 0.4
            hold $(((round - 1) % 9 + 1)) "$tapfor"
            sleep 0.6
        done
        # A digit tap that was missed leaves the settings screen up: a long
        # press of its own ends it.
        rescued=0
        shoot "$work/shot.png"
        if ! samepicture "$work/shot.png" "$menu"; then
            hold 9 0.15
            rescued=1
            sleep 0.6
        fi
        for _ in $(seq "$rounds"); do
            hold F1 "$tapfor"
            sleep 0.8
            shoot "$work/shot.png"
            samepicture "$work/shot.png" "$menu" || hold Return 0.15
            sleep 0.6
        done
        endgame
        digits=$(($(grep -c '^speed ' "$work/taps.rec" || true) - rescued))
        printf "%-9s digits on the settings screen %2d of %d, F1 in the menu %2d of %d\n" "$way" \
            "$digits" "$rounds" "$(grep -c '^menu F1' "$work/taps.rec" || true)" "$rounds"
        rm -f "$work/taps.rec"
    done
    exit 0
fi

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Percent of one core used by process $1 over the next $seconds seconds.
share() {
    local before after
    before=$(ticks "$1")
    sleep "$seconds"
    after=$(ticks "$1")
    awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.1f", ticks * 100 / (hz * s) }'
}
key() { xdotool mousemove 600 400 keydown "$1" sleep 0.12 keyup "$1"; }

declare -A results
screens=(title menu help settings story intro play9 pause)
for way in "${ways[@]}"; do
    for _ in $(seq "$rounds"); do
        startgame "$way"
        sleep 0.8 # past the start-up checks
        results[$way title]+="$(seconds=1.5 share $gamepid) "
        sleep 1.5
        results[$way menu]+="$(share $gamepid) "
        key F1
        sleep 0.8
        results[$way help]+="$(share $gamepid) "
        key Return
        sleep 0.5
        key F2
        sleep 0.4
        results[$way settings]+="$(share $gamepid) "
        key 9
        sleep 0.5
        key Return
        sleep 0.8
        results[$way story]+="$(share $gamepid) "
        key Return
        sleep 0.8
        key Return
        sleep 0.8
        results[$way intro]+="$(share $gamepid) "
        key Return
        sleep 0.3
        results[$way play9]+="$(share $gamepid) "
        key Escape
        sleep 0.8
        results[$way pause]+="$(share $gamepid) "
        endgame
    done
done
echo "% of one core, median of $rounds runs of $seconds s (runs in brackets)"
printf "%-9s" ""
for way in "${ways[@]}"; do printf " %-24s" "$way"; done
echo
for screen in "${screens[@]}"; do
    printf "%-9s" "$screen"
    for way in "${ways[@]}"; do
        runs=${results[$way $screen]}
        printf " %5s %-18s" "$(echo "$runs" | median)" "(${runs% })"
    done
    echo
done
