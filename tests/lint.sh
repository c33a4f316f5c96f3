#!/usr/bin/env bash
# The lint tier: the C++ code through clang-tidy (the checks of .clang-tidy)
# and cppcheck, and every shell script through shellcheck (.shellcheckrc).
# Each names what it finds, file and line; a clean tree passes.
# Usage: lint.sh clang-tidy SOURCE BUILD [JOBS]
#        lint.sh cppcheck SOURCE BUILD [JOBS]
#        lint.sh shellcheck SOURCE
#   SOURCE  the source tree
#   BUILD   a configured build of it (its compile_commands.json lists the
#           files and how they compile)
#   JOBS    files checked at a time (2 by default)
set -euo pipefail
tool=${1-}
root=$(cd "${2:?usage: lint.sh clang-tidy|cppcheck|shellcheck SOURCE [BUILD] [JOBS]}" && pwd)
build=${3:+$(cd "$3" && pwd)}
jobs=${4:-2}
needs() {
    command -v "$1" > /dev/null || {
        echo "lint.sh needs $1 (tools/setup.sh lists the packages)" >&2
        exit 2
    }
}
commands() {
    [ -f "$build/compile_commands.json" ] || {
        echo "lint.sh: no $build/compile_commands.json; configure the build first" >&2
        exit 2
    }
}
# The source files the build compiles, each once, without the build's own.
sourcefiles() {
    grep -o '"file": *"[^"]*"' "$build/compile_commands.json" | sed 's/^"file": *"//; s/"$//' |
        grep "^$root/" | grep -v "^$(cd "$build" && pwd)/" | sort -u
}

case $tool in
clang-tidy)
    needs clang-tidy-14
    commands
    mapfile -t files < <(sourcefiles)
    fuzzfiles=("$root"/tools/fuzz/*.cpp)
    # The project's own headers too, not the library's or the build's.
    headers="^$root/(options|program|(board|platform|services|shell|stages|testkit|tests|tools|world)/.*)\\.h\$"
    report=$(mktemp)
    trap 'rm -f "$report"' EXIT
    status=0
    printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" \
        clang-tidy-14 -p "$build" --quiet --header-filter="$headers" > "$report" 2> /dev/null || status=$?
    # The fuzz targets build apart (tools/fuzz/fuzz.sh), so they say how here.
    printf '%s\0' "${fuzzfiles[@]}" | xargs -0 -I '{}' -P "$jobs" \
        clang-tidy-14 --quiet --header-filter="$headers" '{}' -- -std=c++17 -I"$root" \
        >> "$report" 2> /dev/null || status=$?
    if [ $status -ne 0 ] || grep -q 'warning:\|error:' "$report"; then
        cat "$report" >&2
        echo "FAILED: clang-tidy found the faults above (the checks are in .clang-tidy)" >&2
        exit 1
    fi
    echo "clang-tidy: $((${#files[@]} + ${#fuzzfiles[@]})) files clean"
    ;;
cppcheck)
    needs cppcheck
    commands
    # Left out, and why:
    #   useStlAlgorithm, shadow*, constParameter, variableScope
    #       matters of style, not faults
    #   legacyUninitvar        misreads a loop over a list of functions
    #   uninitMemberVar in world/objects.h
    #       the objects' fields are set by the stage that makes them (its
    #       contract says so)
    #   noExplicitConstructor in stages/runner.h and board/sql.h
    #       the runner's steps, and the values the board binds to a
    #       statement, are written as lists in braces
    #   CastIntegerToAddressAtReturn in services/soundfiles.cpp
    #       misreads the constexpr table of file names
    #   knownEmptyContainer, knownConditionTrueFalse in tools/framebench.cpp
    #       in memory the library's lists stay empty; the window build fills them
    #   unusedStructMember in tools/fuzz/settings.cpp
    #       misreads members read through auto
    #   unusedStructMember in stages/stages.cpp
    #       misreads the objects the catalog's rules (lambdas in a table) make
    report=$(mktemp -d)
    trap 'rm -rf "$report"' EXIT
    options=(--library=googletest --std=c++17 -j "$jobs" --quiet --enable="warning,style,performance,portability"
        --inline-suppr --error-exitcode=1
        --suppress=useStlAlgorithm --suppress=shadowFunction --suppress=shadowVariable
        --suppress=shadowArgument --suppress=constParameter --suppress=constVariable
        --suppress=variableScope --suppress=legacyUninitvar
        --suppress="uninitMemberVar:*world/objects.h"
        --suppress="noExplicitConstructor:*stages/runner.h"
        --suppress="noExplicitConstructor:*board/sql.h"
        --suppress="CastIntegerToAddressAtReturn:*services/soundfiles.cpp"
        --suppress="knownEmptyContainer:*tools/framebench.cpp"
        --suppress="knownConditionTrueFalse:*tools/framebench.cpp"
        --suppress="unusedStructMember:*tools/fuzz/settings.cpp"
        --suppress="unusedStructMember:*stages/stages.cpp"
        --template='{file}:{line}:{column}: {severity}: {message} [{id}]')
    status=0
    cppcheck --project="$build/compile_commands.json" -i "$build" "${options[@]}" 2> "$report/found" || status=$?
    # The fuzz targets build apart (tools/fuzz/fuzz.sh), so they say how here.
    cppcheck -I "$root" "${options[@]}" "$root"/tools/fuzz/*.cpp 2>> "$report/found" || status=$?
    if [ $status -ne 0 ] || [ -s "$report/found" ]; then
        sed "s|^$root/||" "$report/found" >&2
        echo "FAILED: cppcheck found the faults above" >&2
        exit 1
    fi
    echo "cppcheck: the build's sources and the fuzz targets clean"
    ;;
shellcheck)
    needs shellcheck
    mapfile -d '' scripts < <(find "$root" \( -path "$root/.git" -o -path "$root/build" -o -name node_modules \) -prune -o \
        -type f \( -name '*.sh' -o -path "$root/.ci/*" \) -print0 | sort -z)
    if ! (cd "$root" && shellcheck -x "${scripts[@]}"); then
        echo "FAILED: shellcheck found the faults above" >&2
        exit 1
    fi
    echo "shellcheck: ${#scripts[@]} scripts clean"
    ;;
*)
    echo "usage: lint.sh clang-tidy|cppcheck|shellcheck SOURCE [BUILD] [JOBS]" >&2
    exit 2
    ;;
esac
