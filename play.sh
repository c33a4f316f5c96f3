#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it with the options
# given (./play.sh --scale 3 --quick-retry).
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
installmissing "${buildpackages[@]}"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DEVNEB_TESTS=OFF
cmake --build build/release -j"$(nproc)" --target evneb
exec build/release/evneb "$@"
