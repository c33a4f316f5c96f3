#!/usr/bin/env bash
# Every C++ file of the tree is as the project's .clang-format writes it
# (clang-format-14 --dry-run --Werror). Names each file that is not, with the
# command that formats it.
# Usage: format.sh SOURCE [BUILD...]
#   SOURCE  the source tree; its .git and build/ are skipped
#   BUILD   build folders inside SOURCE to skip as well
set -euo pipefail
root=$(cd "$1" && pwd)
shift
command -v clang-format-14 > /dev/null || {
    echo "format.sh needs clang-format-14 (tools/setup.sh lists the packages)" >&2
    exit 2
}

skip=(-path "$root/.git" -o -path "$root/build")
for build in "$@"; do
    [ -d "$build" ] && skip+=(-o -path "$(cd "$build" && pwd)")
done
mapfile -d '' files < <(find "$root" \( "${skip[@]}" \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || { echo "FAILED: no C++ files under $root" >&2; exit 1; }

report=$(mktemp)
trap 'rm -f "$report"' EXIT
if clang-format-14 --dry-run --Werror "${files[@]}" 2> "$report"; then
    echo "format: ${#files[@]} files as .clang-format writes them"
    exit 0
fi
head -n 40 "$report" >&2
echo "FAILED: not as .clang-format writes them:" >&2
grep -o '^[^:]*\.\(cpp\|h\):[0-9]*:[0-9]*: error' "$report" | cut -d: -f1 | sort -u | sed "s|^$root/|    |" >&2
echo "format them with: clang-format-14 -i FILE..." >&2
exit 1
