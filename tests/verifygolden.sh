#!/usr/bin/env bash
# The verifier against the golden runs: `evneb --verify FILE --json --trace T`
# on the demo, the golden whole-program run, the golden stage runs and the
# winning routes must give the verdicts of tests/golden/verdicts.txt and the
# state traces kept beside the runs, byte for byte. A verify loads no picture
# and no sound; these traces were recorded by the replay tool and by a
# verifier that still loaded them, so they show that what it shows and plays
# never decides a state or a verdict.
#   data/demo.rec          demo.jsonl
#   golden/screens.rec     screens.jsonl
#   golden/stageN.rec      stageN.jsonl (the replay tool's)
#   routes/stageN.rec      routeN.jsonl (the replay tool's)
#   board/stages/NAME.rec  boardNAME.jsonl (stages of the board's tests, found
#                          beside their recordings)
#
# Usage: verifygolden.sh [--update] EVNEB SOURCE
#   --update  records the traces that are this script's own (demo, screens,
#             board…) and verdicts.txt again
set -euo pipefail
update=0
if [ "${1-}" = --update ]; then
    update=1
    shift
fi
evneb=$(realpath "$1")
root=$(realpath "$2")
golden=$root/tests/golden
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Each run: the recording, the name of its trace, and whether that trace is this script's own to record.
runs=("data/demo.rec demo own" "tests/golden/screens.rec screens own")
for n in 1 2 3 4; do
    runs+=("tests/golden/stage$n.rec stage$n replay" "tests/routes/stage$n.rec route$n replay")
done
for name in short shortslow cave; do
    runs+=("tests/board/stages/$name.rec board$name own")
done

verdicts=$work/verdicts.txt
for pair in "${runs[@]}"; do
    read -r recording name whose <<< "$pair"
    status=0
    (cd "$root" && "$evneb" --verify "$recording" --json --trace "$work/$name.jsonl") > "$work/$name.json" 2> "$work/$name.err" ||
        status=$?
    printf '%s %s %s\n' "$recording" "$status" "$(cat "$work/$name.json")" >> "$verdicts"
    if [ $update = 1 ] && [ "$whose" = own ]; then
        cp "$work/$name.jsonl" "$golden/$name.jsonl"
        echo "recorded: tests/golden/$name.jsonl ($(wc -l < "$golden/$name.jsonl") lines)"
        continue
    fi
    [ $update = 1 ] && continue
    if cmp -s "$golden/$name.jsonl" "$work/$name.jsonl"; then
        echo "ok: $recording traces as tests/golden/$name.jsonl"
    else
        diff -u "$golden/$name.jsonl" "$work/$name.jsonl" | head -n 20 >&2 || true
        echo "FAILED: the trace of $recording differs from tests/golden/$name.jsonl" >&2
        failed=1
    fi
done
if [ $update = 1 ]; then
    cp "$verdicts" "$golden/verdicts.txt"
    echo "recorded: tests/golden/verdicts.txt"
    exit 0
fi
if cmp -s "$golden/verdicts.txt" "$verdicts"; then
    echo "ok: every verdict as tests/golden/verdicts.txt"
else
    diff -u "$golden/verdicts.txt" "$verdicts" >&2 || true
    echo "FAILED: verdicts differ from tests/golden/verdicts.txt" >&2
    failed=1
fi
if [ $failed = 1 ]; then
    echo "If every difference above is intended, record them again with: tests/verifygolden.sh --update EVNEB ." >&2
fi
exit $failed
