#!/usr/bin/env bash
# The real program with no display to open its window on: DISPLAY unset,
# empty, or naming a display that does not exist. Each time it must say so
# in one message on stderr, print nothing on stdout, and end with status 1.
# Usage: nodisplay.sh PROGRAM
set -uo pipefail
game=$(realpath "$1")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

failed=0
check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what" >&2
        failed=1
    fi
}

# A display number nobody uses: no socket and no lock file.
unused=""
for n in $(seq 500 599); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        unused=":$n"
        break
    fi
done

for setting in unset empty "$unused"; do
    case "$setting" in
    unset) run=(env -u DISPLAY) ;;
    empty) run=(env DISPLAY=) ;;
    *) run=(env DISPLAY="$setting") ;;
    esac
    # From another working directory, as a player would start it; never for long.
    (cd "$out" && exec timeout 30 "${run[@]}" "$game") >"$out/stdout" 2>"$out/stderr"
    status=$?
    message=$(cat "$out/stderr")
    echo "DISPLAY $setting: status $status, message: $message"
    check "DISPLAY $setting: status 1" test "$status" -eq 1
    check "DISPLAY $setting: nothing on stdout" test ! -s "$out/stdout"
    check "DISPLAY $setting: one message" test "$(wc -l <"$out/stderr")" -eq 1
    check "DISPLAY $setting: the message names the game and the display" \
        grep -q "^EV & NEB: .*display" "$out/stderr"
done

[ "$failed" -eq 0 ] && echo "no display test: all checks passed"
exit "$failed"
