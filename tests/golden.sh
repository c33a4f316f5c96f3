#!/usr/bin/env bash
# The golden runs, replayed with the replay tool and compared with what they
# recorded, state and picture. Each input is a script in the lines of a
# recording (services/recordingformat.h); the session's # lines are notes
# that name the rests where they stand:
#   golden/stageN.rec     a stage played with a pause answered N, a death and
#                         a quit: its state trace (stageN.jsonl) and a hash of
#                         the screen after every frame (stageN.frames);
#   routes/stageN.rec     each stage's winning route: its state trace
#                         (routeN.jsonl) and the screen after every frame
#                         (routeN.frames);
#   golden/screens.rec    the whole program from its title through every
#                         screen outside play and a won campaign: the screen
#                         at the start of every rest (screens.frames).
#   stagefiles/NAME.rec   a stage file of the tests' own (NAME.stage beside
#                         it) played as `evneb --stage` plays it: its state
#                         trace (NAME.jsonl) and the screen after every
#                         frame (NAME.frames).
# A picture that differs is written as a PNG into goldenshots/ beside REPLAY.
#
# Usage: golden.sh [--update] [REPLAY]
#   --update  records every run again from the game as it is now
#   REPLAY    the replay program; by default the newest build/*/replay
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
update=0
if [ "${1-}" = --update ]; then
    update=1
    shift
fi
# The newest of the build folders' replay programs.
# shellcheck disable=SC2012
replay=${1-$(ls -t "$here"/../build/*/replay 2>/dev/null | head -n 1 || true)}
if [ ! -x "$replay" ]; then
    echo "usage: golden.sh [--update] [REPLAY]   (no replay program found; build one first)" >&2
    exit 2
fi
golden=$here/golden
shots=$(dirname "$replay")/goldenshots
fresh=$(mktemp)
# The replays are the game's own runs, not the player's: they keep nothing
# of the player's, so a player's folders of their own stay empty.
player=$(mktemp -d)
trap 'rm -rf "$fresh" "$player"' EXIT
export XDG_DATA_HOME=$player/data XDG_CONFIG_HOME=$player/config HOME=$player/home
failed=0

# The first line (from 1) where two files differ, or where the shorter ends.
firstdifference() {
    awk 'NR == FNR { want[FNR] = $0; n = FNR; next }
         $0 != want[FNR] { print FNR; found = 1; exit }
         END { if (!found) print (FNR < n ? FNR + 1 : n + 1) }' "$1" "$2"
}

# What line L of a run's output stands for.
whichframe() {
    local kind=$1 line=$2 file=$3
    case $kind in
    state) grep -o '^{"frame":[0-9]*' "$file" | sed 's/.*://' | awk -v l="$line" '
        NR <= l && $1 == 0 { a++ } NR == l { print "attempt " a ", frame " $1 }' ;;
    pictures) awk -v l="$line" 'NR <= l && $1 == 0 { a++ } NR == l { print "attempt " a ", frame " $1 }' "$file" ;;
    screens) sed -n "${line}p" "$file" | sed -E -e 's/^end .*/the screen the program leaves/' \
        -e 's/^([0-9]+) ([0-9]+) [0-9a-f]+  # (.*)/rest \1 (\2 ms: \3)/' -e 's/^([0-9]+) ([0-9]+) [0-9a-f]+$/rest \1 (\2 ms)/' ;;
    esac
}

# check NAME KIND RECORDED SCRIPT REPLAY-ARGUMENTS...
check() {
    local name=$1 kind=$2 recorded=$3 script=$4
    shift 4
    local status=0
    "$replay" "$@" < "$script" > "$fresh" || status=$?
    if [ $status != 0 ]; then
        echo "FAILED: $name: replay $* < tests/${script#"$here"/} stopped with an error" >&2
        failed=1
    fi
    if [ $update = 1 ]; then
        if [ $status = 0 ]; then
            cat "$fresh" > "$recorded"  # a new file as umask gives, not mktemp's 0600
            echo "recorded: tests/${recorded#"$here"/} ($(wc -l < "$recorded") lines)"
        fi
        return
    fi
    if cmp -s "$recorded" "$fresh"; then
        [ $status = 0 ] && echo "ok: $name $kind"
        return
    fi
    failed=1
    local line where
    line=$(firstdifference "$recorded" "$fresh")
    where=$(whichframe "$kind" "$line" "$recorded")
    if [ "$line" -gt "$(wc -l < "$fresh")" ]; then
        echo "FAILED: $name $kind: the run now ends before line $line of tests/${recorded#"$here"/} ($where)" >&2
    elif [ "$kind" = state ]; then
        diff -u "$recorded" "$fresh" | head -n 40 >&2 || true
        echo "FAILED: $name state: $where differs from line $line of tests/${recorded#"$here"/}" >&2
    else
        mkdir -p "$shots"
        local png=$shots/$name-line$line.png
        rm -f "$png"
        "$replay" "$@" --shot "$line" "$png" < "$script" > /dev/null 2>&1 || true
        [ -f "$png" ] || png="(could not be written)"
        echo "FAILED: $name picture: $where differs from line $line of tests/${recorded#"$here"/}" >&2
        echo "        the screen as drawn now: $png" >&2
    fi
}

for keys in "$golden"/stage*.rec; do
    stage=$(basename "$keys" .rec)
    check "$stage" state "$golden/$stage.jsonl" "$keys" "${stage#stage}"
    check "$stage" pictures "$golden/$stage.frames" "$keys" --pictures "${stage#stage}"
done
for route in "$here"/routes/stage*.rec; do
    n=$(basename "$route" .rec)
    n=${n#stage}
    check "route$n" state "$golden/route$n.jsonl" "$route" "$n"
    check "route$n" pictures "$golden/route$n.frames" "$route" --pictures "$n"
done
for keys in "$here"/stagefiles/*.rec; do
    name=$(basename "$keys" .rec)
    check "$name" state "$golden/$name.jsonl" "$keys" "${keys%.rec}.stage"
    check "$name" pictures "$golden/$name.frames" "$keys" --pictures "${keys%.rec}.stage"
done
check screens screens "$golden/screens.frames" "$golden/screens.rec" --screens

left=$(cd "$player" && find . -mindepth 1 | sort)
if [ -n "$left" ]; then
    echo "FAILED: the replays left files in the player's folders: ${left//$'\n'/ }" >&2
    failed=1
fi

if [ $failed = 1 ]; then
    echo "If every difference above is intended, record the runs again with: tests/golden.sh --update" >&2
fi
exit $failed
