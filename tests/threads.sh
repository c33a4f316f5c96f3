#!/usr/bin/env bash
# The tests that use threads under ThreadSanitizer: the route finder on a
# thread of its own, followed and stopped from another, and the editor's C,
# which proves the stage on a thread while the editor goes on, and Online's
# transfers on libcurl and its ghosts checked off the screen's loop. They build in
# a folder of their own (ThreadSanitizer cannot share a program with the
# address and undefined-behaviour sanitizers), only what they need, two files
# at a time; a race, a lock taken out of order or a leaked thread fails them.
# Usage: threads.sh SOURCE BUILD
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(realpath -m "$2")
log=$build.log
if ! { cmake -S "$source" -B "$build" -DEVNEB_SANITIZE_THREADS=ON -DEVNEB_WERROR=ON &&
    cmake --build "$build" --target evnebthreadtests -j2; } > "$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "FAILED: the ThreadSanitizer build did not build (all of it in $log)" >&2
    exit 1
fi
# The cases that start a thread.
cases='RouteFinder.RunsOnAThreadAndStopsWhenAsked:Editor.TheSavedStageIsProvenItsParKeptAndItsRouteShown'
cases+=':Editor.AProofOfAFileAsWrittenByHandIsKeptForItsOwnBytes:Editor.AnyChangeForgetsTheProof'
cases+=':Online.RealTransfersSayWhyNoAnswerCame:Online.GhostOfTheBestRunIsRacedOnceVerified'
cases+=':Online.GhostThatDoesNotCheckOutIsNotShown'
cd "$build"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS-}" ./evnebthreadtests --gtest_filter="$cases"
