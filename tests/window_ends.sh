#!/usr/bin/env bash
# How the real program ends when its desktop session does: a signal alone
# (SIGINT, SIGTERM, SIGHUP) ends it as the close button does, with status
# 128 + the signal; the display going away alone ends it with status 1; and
# the two together, in either order and with no delay between them, end it
# within two seconds with one of those statuses. Never a hang, an abort or
# the library's own signal message. Each round has a display of its own, and
# the rounds run side by side, on the menu and in stage 1 (PLACES may add
# "story", a wait for Enter, and "pause", the pause prompt).
# Usage: [PLACES="menu stage story pause"] window_ends.sh PROGRAM [ROUNDS_TOGETHER]
set -uo pipefail
game=$(realpath "$1")
together=${2:-12}  # rounds of display and signal together
work=$(mktemp -d)
declare -a xpids gpids displays places ends signals
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
    for pid in "${gpids[@]}" "${xpids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

signalnumber() { case $1 in INT) echo 2 ;; TERM) echo 15 ;; HUP) echo 1 ;; *) echo 0 ;; esac; }

# The rounds: where the game is, how it ends, and the signal.
round=0
addround() {
    places[round]=$1
    ends[round]=$2
    signals[round]=$3
    round=$((round + 1))
}
for place in menu stage; do
    for sig in INT TERM HUP; do addround "$place" signal "$sig"; done
    addround "$place" display -
done
orders=(displayfirst signalfirst onekill)
sigs=(TERM HUP INT)
read -r -a where <<<"${PLACES:-menu stage}"
for i in $(seq 0 $((together - 1))); do
    addround "${where[i % ${#where[@]}]}" "${orders[i % 3]}" "${sigs[(i / 3) % 3]}"
done

# A display of its own for every round.
n=150
for r in $(seq 0 $((round - 1))); do
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
    xpids[r]=$!
    displays[r]=":$n"
    n=$((n + 1))
done
for r in $(seq 0 $((round - 1))); do
    for _ in $(seq 50); do DISPLAY=${displays[r]} xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
done

# The games, steered all at once: Enter starts a campaign (story 1 waits for
# Enter), two more reach stage 1's intro, one more starts play, Esc pauses.
for r in $(seq 0 $((round - 1))); do
    (cd "$work" && exec env DISPLAY="${displays[r]}" HOME="$work" XDG_CONFIG_HOME="$work/config" "$game" --scale 1) \
        >"$work/out$r" 2>"$work/err$r" &
    gpids[r]=$!
done
sleep 4
steps() { case $1 in story) echo 1 ;; stage) echo 4 ;; pause) echo 5 ;; *) echo 0 ;; esac; }
for step in 1 2 3 4 5; do
    for r in $(seq 0 $((round - 1))); do
        [ "$(steps "${places[r]}")" -ge "$step" ] || continue
        key=Return
        [ "$step" -eq 5 ] && key=Escape
        (DISPLAY=${displays[r]} xdotool mousemove 320 240 keydown $key sleep 0.1 keyup $key &)
    done
    [[ " ${places[*]} " == *" pause "* ]] || [ "$step" -lt 4 ] || break
    sleep 0.8
done
sleep 0.5

# The session ends.
for r in $(seq 0 $((round - 1))); do
    x=${xpids[r]} g=${gpids[r]} s=${signals[r]}
    case ${ends[r]} in
    signal) kill -s "$s" "$g" ;;
    display) kill "$x" ;;
    displayfirst) kill "$x"; kill -s "$s" "$g" ;;
    signalfirst) kill -s "$s" "$g"; kill "$x" ;;
    onekill) kill -s "$s" "$g" "$x" ;;
    esac
done
ended=$(date +%s%N)

failed=0
for r in $(seq 0 $((round - 1))); do
    g=${gpids[r]}
    while kill -0 "$g" 2>/dev/null && [ $(( ($(date +%s%N) - ended) / 1000000 )) -lt 2000 ]; do sleep 0.05; done
    what="round $r: ${ends[r]} ${signals[r]} on the ${places[r]}"
    if kill -0 "$g" 2>/dev/null; then
        echo "FAILED: $what: still running after two seconds" >&2
        kill -9 "$g" 2>/dev/null
        failed=1
        continue
    fi
    wait "$g"
    status=$?
    signalled=$((128 + $(signalnumber "${signals[r]}")))
    case ${ends[r]} in
    signal) allowed="$signalled" ;;
    display) allowed="1" ;;
    *) allowed="1 $signalled" ;;
    esac
    message=$(tr '\n' ' ' <"$work/err$r")
    if ! [[ " $allowed " == *" $status "* ]]; then
        echo "FAILED: $what: status $status, not $allowed; stderr: $message" >&2
        failed=1
    elif grep -qiE "abort|core|due to signal" "$work/err$r"; then
        echo "FAILED: $what: $message" >&2
        failed=1
    else
        echo "ok: $what: status $status"
    fi
done
for pid in "${xpids[@]}"; do kill "$pid" 2>/dev/null; done
wait 2>/dev/null
[ "$failed" -eq 0 ] && echo "window ends test: all $round rounds ended cleanly"
exit "$failed"
