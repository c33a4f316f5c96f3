#!/usr/bin/env bash
# Installs what is missing, builds the board in release (with the game's
# verifier and the route finder beside it) and starts it on 127.0.0.1:8080
# with its options (./board.sh --port 8081, ./board.sh --db postgresql://…).
# By default its database is one SQLite file in a folder of its own,
# $XDG_DATA_HOME/evneb-board (~/.local/share/evneb-board), whose board.cfg it reads.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
# emscripten for the pages that play: the viewer of a run and play in the browser.
installmissing "${buildpackages[@]}" "${boardpackages[@]}" "${webcorepackages[@]}"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DEVNEB_TESTS=OFF
cmake --build build/release -j"$(nproc)" --target evneb-board evneb routefinder
exec build/release/evneb-board "$@"
