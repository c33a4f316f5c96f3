#!/usr/bin/env bash
# The processor share of the real program on each screen where it waits for
# the player: the title's rest, the menu, help, settings, a story, a stage's
# intro, the pause prompt; and, for comparison, play at game speed 9. Each is
# the program's own share of one core (all its threads), measured from
# /proc over SECONDS seconds on a 1920x1080 Xvfb (scale 2), median of ROUNDS
# runs. Builds a Release program unless one is given.
# Usage: tools/idlebench.sh [SECONDS] [ROUNDS] [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-4}
rounds=${2:-3}
game=${3:-}
if [ -z "$game" ]; then
    cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DEVNEB_TESTS=OFF >/dev/null
    cmake --build build/bench -j"$(nproc)" --target evneb >/dev/null
    game=build/bench/evneb
fi
source tests/xvfb.sh
xvfbscreen=1920x1080x24 startxvfb
trap 'kill ${gamepid:-} 2>/dev/null || true; stopxvfb' EXIT

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Percent of one core used by process $1 over the next $seconds seconds.
share() {
    local before after
    before=$(ticks "$1")
    sleep "$seconds"
    after=$(ticks "$1")
    echo "scale=1; ($after - $before) * 100 / ($(getconf CLK_TCK) * $seconds)" | bc
}
key() { xdotool mousemove 600 400 keydown "$1" sleep 0.12 keyup "$1"; }

declare -A results
screens=(title menu help settings story intro play9 pause)
for _ in $(seq "$rounds"); do
    "$game" & gamepid=$!
    sleep 0.8  # past the start-up checks
    results[title]+="$(seconds=1.5 share $gamepid) "
    sleep 1.5
    results[menu]+="$(share $gamepid) "
    key F1; sleep 0.8
    results[help]+="$(share $gamepid) "
    key Return; sleep 0.5
    key F2; sleep 0.4
    results[settings]+="$(share $gamepid) "
    key 9; sleep 0.5
    key Return; sleep 0.8
    results[story]+="$(share $gamepid) "
    key Return; sleep 0.8; key Return; sleep 0.8
    results[intro]+="$(share $gamepid) "
    key Return; sleep 0.3
    results[play9]+="$(share $gamepid) "
    key Escape; sleep 0.8
    results[pause]+="$(share $gamepid) "
    kill "$gamepid"
    waitfor "$gamepid" 3 || kill -9 "$gamepid"  # a build from before clean ends may hang on SIGTERM
    wait "$gamepid" 2>/dev/null || true
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }
for screen in "${screens[@]}"; do
    printf "%-9s %5s %% of one core   (runs: %s)\n" "$screen" "$(echo "${results[$screen]}" | median)" "${results[$screen]}"
done
