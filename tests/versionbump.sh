#!/usr/bin/env bash
# A new release changes the game's display version, not its rules: every
# recording kept in the repository verifies under a build of another display
# version exactly as it does now, and a recording made by either verifies
# under the other.
# Usage: versionbump.sh GAME BUMPEDGAME SOURCE_FOLDER
set -euo pipefail
game=$(realpath "$1")
bumped=$(realpath "$2")
source=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failed=1; fi
}
# Nothing of the developer's own is read.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

check "the bumped build says it is 9.9" test "$("$bumped" --version)" = "EV & NEB 9.9"
# What a verify says, but for the version of the game that verified it.
verdict() { "$1" --verify "$2" --json | sed 's/,"verifier":"[^"]*"//'; }
count=0
for recording in "$source"/data/demo.rec "$source"/tests/routes/*.rec "$source"/tests/golden/*.rec \
    "$source"/tests/earlier/*.rec; do
    name=${recording#"$source"/}
    check "$name verifies under this build" "$game" --verify "$recording" --json >"$work/now.json"
    check "$name verifies the same under the bumped build" \
        test "$(verdict "$game" "$recording")" = "$(verdict "$bumped" "$recording")"
    count=$((count + 1))
done
check "every recording was tried" test "$count" -ge 10

# The demo as the bumped build would have written it: its header names 9.9.
sed '1s/ game [^ ]* / game 9.9 /' "$source/data/demo.rec" >"$work/later.rec"
check "a later release's recording names its version" grep -q '^evneb-recording 2 rules 1 game 9.9 speed 4$' "$work/later.rec"
check "a later release's recording verifies here to the same score" \
    test "$("$game" --verify "$work/later.rec" | tail -1)" = "score 1631"
exit "$failed"
