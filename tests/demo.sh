#!/usr/bin/env bash
# The demo kept in data/ is what the demo tool records now from the winning
# routes: a change to the routes or to the recorder shows here.
# Usage: demo.sh DEMOTOOL DATA_FOLDER
set -euo pipefail
tool=$(realpath "$1")
data=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" "$work/demo.rec"
if cmp -s "$work/demo.rec" "$data/demo.rec"; then
    echo "ok: data/demo.rec is what the demo tool records"
else
    diff -u "$data/demo.rec" "$work/demo.rec" | head -20 >&2
    echo "FAILED: data/demo.rec differs; record it again with: demo data/demo.rec" >&2
    exit 1
fi
