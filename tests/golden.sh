#!/usr/bin/env bash
# Replays the key scripts in tests/golden/ with the replay tool and compares
# every frame's state with the recorded trace.
# Usage: golden.sh REPLAY
set -euo pipefail
replay=$1
golden="$(dirname "$0")/golden"
failed=0
for keys in "$golden"/stage*.keys; do
    stage=$(basename "$keys" .keys)
    if diff -u "$golden/$stage.jsonl" <("$replay" "${stage#stage}" < "$keys"); then
        echo "ok: $stage"
    else
        echo "FAILED: $stage differs from its recorded trace" >&2
        failed=1
    fi
done
exit $failed
