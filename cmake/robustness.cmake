# Robustness: the whole program soaked on random keys, and every reader of
# outside input fuzzed. Both are in the slow tier (see cmake/tests.cmake).
# Included from the top CMakeLists.txt when EVNEB_TESTS is on.

# A short soak: the whole program on random keys for 10000 stage frames,
# with the game state checked after every frame. Winning scripts in
# tests/routes (stageN.rec, as `routefinder --write` leaves them), when
# there are any, take some attempts into the later stages. Under the
# sanitizers a frame costs several milliseconds, so this takes a minute or two.
set(soakroutes "")
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/routes)
  set(soakroutes ${CMAKE_SOURCE_DIR}/tests/routes)
endif()
add_test(NAME soak_short COMMAND soak 10000 1 ${soakroutes})
set_tests_properties(soak_short PROPERTIES LABELS slow TIMEOUT 900)

# Each fuzz target of tools/fuzz (pictures, sounds, settings, recordings,
# stage files, par files, high-score tables, the whole game on a recording,
# whole stage folders, the board's requests and its answers) for a few
# seconds on its seeds, then valgrind over the first inputs it ran on, seeds
# first; the long runs are the same script with every input replayed.
# Building the game twice and playing it under valgrind take most of it.
add_test(NAME fuzz_quick
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/fuzz/fuzz.sh --seconds 5 --replays 15 --fresh --out ${CMAKE_BINARY_DIR}/fuzz)
# It compiles two sources at a time, so it counts as two of ctest's jobs. The
# longest test of the run: started first (COST), beside the short ones, rather
# than alone after the real-window tests on a clone that has no timings yet.
set_tests_properties(fuzz_quick PROPERTIES LABELS slow TIMEOUT 2400 PROCESSORS 2 COST 1000)
