#!/usr/bin/env bash
# Builds the frame benchmark without sanitizers and runs it in memory and in
# a real window: at scales 1 and 2 under a 1920x1080 Xvfb, and at scales 1
# and 4 (the default there) under a 3840x2160 one.
# Usage: tools/framebench.sh [ITERATIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DEVNEB_TESTS=OFF >/dev/null
cmake --build build/bench -j"$(nproc)" --target framebench framebenchwindow >/dev/null
iterations=${1:-300}
build/bench/framebench "$iterations"
source tests/xvfb.sh
trap stopxvfb EXIT
for desktop in "1920x1080 1 2" "3840x2160 1 4"; do
    read -r -a screen <<< "$desktop"  # its size, then its scales
    echo "on a ${screen[0]} desktop"
    xvfbscreen="${screen[0]}x24" startxvfb
    for scale in "${screen[@]:1}"; do build/bench/framebenchwindow "$iterations" "$scale"; done
    stopxvfb
done
