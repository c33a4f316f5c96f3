#!/usr/bin/env bash
# Builds the frame benchmark without sanitizers and runs it in memory and in
# a real window under a 1920x1080 Xvfb, at scales 1 and 2.
# Usage: tools/framebench.sh [ITERATIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DEVNEB_TESTS=OFF >/dev/null
cmake --build build/bench -j"$(nproc)" --target framebench framebenchwindow >/dev/null
build/bench/framebench "${1:-300}"
source tests/xvfb.sh
xvfbscreen=1920x1080x24 startxvfb
trap stopxvfb EXIT
for scale in 1 2; do build/bench/framebenchwindow "${1:-300}" "$scale"; done
