#!/usr/bin/env bash
# The browser tests of the board's pages. Starts the real evneb-board on
# 127.0.0.1:$EVNEB_WEB_PORT (18120 unless told; the web tests keep to
# 18120-18139) on a SQLite file in a temporary folder, with two workers
# running the real verifier, prover and picture drawer in their sandbox;
# fills it through its API (seed.mjs); then runs every tests/web/*.test.mjs
# with Node's test runner, in Debian's headless Chromium driven by
# playwright-core. The board, its folder and its workers end with the run.
#
# The web folder it serves is WEBFOLDER, the build's web/ (with the core
# and its scripts, cmake/web.cmake). Screenshots of every page go to
# SHOTFOLDER.
# Usage: run.sh EVNEB-BOARD EVNEB ROUTEFINDER WEBFOLDER SHOTFOLDER
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: run.sh EVNEB-BOARD EVNEB ROUTEFINDER WEBFOLDER SHOTFOLDER" >&2; exit 2; }
boardprogram=$(realpath "$1")
evneb=$(realpath "$2")
routefinder=$(realpath "$3")
web=$(realpath "$4")
mkdir -p "$5"
shots=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
port=${EVNEB_WEB_PORT:-18120}

# shellcheck source=../../tools/setup.sh
source "$here/../../tools/setup.sh"
webmodules "$here"
chromium=${EVNEB_CHROMIUM:-$(command -v chromium || true)}
[ -x "$chromium" ] || { echo "run.sh needs Debian's chromium (tools/setup.sh's webtestpackages)" >&2; exit 2; }

folder=$(mktemp -d "${TMPDIR:-/tmp}/evneb-web-XXXXXX")
chmod 755 "$folder"
pid=""
# shellcheck disable=SC2317  # run by the EXIT trap
finish() {
    if [ -n "$pid" ]; then
        kill "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true
    fi
    rm -rf "$folder"
}
trap finish EXIT

mkdir -p "$folder/web" "$folder/board"
for entry in "$web"/*; do ln -s "$entry" "$folder/web/"; done
# Sanitized programs reserve more address space than a memory limit allows;
# the children run as a user of this port's own, so that their process
# limit counts only them.
cat > "$folder/board.cfg" << EOF
[board]
workers = 2
web = $folder/web
[programs]
verifier = $evneb
prover = $routefinder
picture = $(dirname "$boardprogram")/stagepicture
[sandbox]
memory = 0
prove = 2
poll = 50
user = $((64900 + port % 100))
readonly = $(dirname "$evneb") $(dirname "$routefinder") $(dirname "$boardprogram")
[limits]
uploadsperkey = 1000
uploadsperaddress = 5000
requestsperaddress = 1000000
EOF
"$boardprogram" --settings "$folder/board.cfg" --folder "$folder/board" --port "$port" > "$folder/board.log" 2>&1 &
pid=$!
url="http://127.0.0.1:$port"
for _ in $(seq 200); do
    curl -sf "$url/api/v1/health" > /dev/null 2>&1 && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.05
done
curl -sf "$url/api/v1/health" > /dev/null || { echo "the board did not start:" >&2; cat "$folder/board.log" >&2; exit 1; }

status=0
export EVNEB_BOARD_URL=$url EVNEB_CHROMIUM=$chromium EVNEB_WEB_SHOTS=$shots EVNEB_WEB_SEED=$folder/seed.json
node "$here/seed.mjs" || status=$?
if [ "$status" -eq 0 ]; then
    # play.test.mjs sends a run of its own, which changes what the others read: it runs after them.
    files=()
    for file in "$here"/*.test.mjs; do [ "$(basename "$file")" = play.test.mjs ] || files+=("$file"); done
    node --test --test-concurrency=2 "${files[@]}" || status=$?
    [ "$status" -ne 0 ] || node --test "$here/play.test.mjs" || status=$?
fi
if [ "$status" -ne 0 ]; then
    echo "--- board.log" >&2
    cat "$folder/board.log" >&2
fi
exit "$status"
