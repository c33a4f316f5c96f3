#!/usr/bin/env bash
# Installs what is missing (test tools included), builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer and warnings as errors, and
# runs the tests: all of them (what CI runs), or with --quick only the quick
# tiers, the game headless, the golden runs and the format check (the CTest
# labels unit, golden and format; cmake/tests.cmake names every tier).
# Usage: ./test.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")"
tiers=()
case "${1-}" in
"") ;;
--quick) tiers=(-L '^(unit|golden|format)$') ;;
*) echo "usage: ./test.sh [--quick]" >&2; exit 2 ;;
esac
source tools/setup.sh
installmissing "${buildpackages[@]}" "${testpackages[@]}" "${boardpackages[@]}" "${boardtestpackages[@]}" \
    "${webcorepackages[@]}"
# The browser tests, in the full run only: Chromium, Node.js and their npm packages.
if [ ${#tiers[@]} -eq 0 ]; then
    installmissing "${webtestpackages[@]}"
    webmodules tests/web
fi
cmake -S . -B build/test -DEVNEB_SANITIZE=ON -DEVNEB_WERROR=ON
cmake --build build/test -j"$(nproc)"
cd build/test
# The real-program tests run alone whatever -j says (RUN_SERIAL).
ctest --output-on-failure -j"$(nproc)" "${tiers[@]}"
