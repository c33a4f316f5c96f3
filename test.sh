#!/usr/bin/env bash
# Installs what is missing (test tools included), builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
installmissing "${buildpackages[@]}" "${testpackages[@]}"
cmake -S . -B build/test -DEVNEB_SANITIZE=ON
cmake --build build/test -j"$(nproc)"
cd build/test
ctest --output-on-failure
