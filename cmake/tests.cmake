# The tests; included from the top CMakeLists.txt when EVNEB_TESTS is on.
#
# Every test carries one CTest label, its tier:
#   unit    the GoogleTest tests: the game headless on its virtual clock
#   golden  the golden runs, and the checks that the generated pictures
#           and the demo are what their tools make now
#   format  every C++ file as the project's .clang-format writes it
#   window  the real program in a window under Xvfb with real key and pad
#           events, and with no display to open one on
#   lint    clang-tidy (.clang-tidy), cppcheck and shellcheck, all clean
#   slow    the long runs: the sound generator twice, installed, as a
#           package, the soak, the fuzzers, and the tests that use threads
#           under ThreadSanitizer
# `./test.sh --quick` runs unit, golden and format (`ctest -L
# '^(unit|golden|format)$'`); `./test.sh` runs them all. Each test has a
# timeout a few times its usual length under the sanitizers, so that one that
# hangs fails soon.

enable_testing()
find_package(GTest REQUIRED)
find_package(PNG REQUIRED)

# No test reaches the player's own folders: each runs with XDG_DATA_HOME and
# XDG_CONFIG_HOME in a folder of its own under testfolders/ in the build
# folder, which the fixture test testfolders empties before every run (a
# test that wants other folders sets them itself).
set(evneb_testfolders ${CMAKE_BINARY_DIR}/testfolders)
add_test(NAME testfolders COMMAND ${CMAKE_COMMAND} -E rm -rf ${evneb_testfolders})
set_tests_properties(testfolders PROPERTIES FIXTURES_SETUP testfolders LABELS unit)
# Gives every test made so far its folders (the suites' tests get theirs in cmake/testsuites.cmake).
function(evneb_test_folders)
  get_property(all DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS all)
    if(NOT test STREQUAL "testfolders")
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
        "XDG_DATA_HOME=${evneb_testfolders}/${test}/data" "XDG_CONFIG_HOME=${evneb_testfolders}/${test}/config")
      set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED testfolders)
    endif()
  endforeach()
endfunction()

# The game headless: one CTest test per GoogleTest suite (cmake/testsuites.cmake
# lists them once the program is built). The longest suite, the table of
# broken pictures, takes about 20 s under the sanitizers.
file(GLOB TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
add_executable(evnebtests ${TEST_SOURCES})
target_link_libraries(evnebtests PRIVATE evnebscripted evnebgame platformheadless evnebpng GTest::gtest GTest::gtest_main)
add_dependencies(evnebtests gamedata)
# The high-score tests verify runs as the game does, with the real program's --verify.
target_compile_definitions(evnebtests PRIVATE EVNEB_PROGRAM="$<TARGET_FILE:evneb>")
add_dependencies(evnebtests evneb)
# The tests of files from strangers run the route finder on a stage whose picture is bad.
target_compile_definitions(evnebtests PRIVATE EVNEB_ROUTEFINDER="$<TARGET_FILE:routefinder>")
add_dependencies(evnebtests routefinder)
set(suitelist ${CMAKE_BINARY_DIR}/evnebtests_suites.cmake)
add_custom_command(TARGET evnebtests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:evnebtests> -D OUTPUT=${suitelist} -D LABEL=unit
    -D TIMEOUT=180 -D WORKDIR=${CMAKE_BINARY_DIR} -D FOLDERS=${evneb_testfolders}
    -P ${CMAKE_SOURCE_DIR}/cmake/testsuites.cmake
  BYPRODUCTS ${suitelist} VERBATIM)
# Before the first build there is no list yet: CTest then says so as a failing test.
file(WRITE ${CMAKE_BINARY_DIR}/evnebtests_include.cmake
  "if(EXISTS [==[${suitelist}]==])\n  include([==[${suitelist}]==])\nelse()\n"
  "  add_test(evnebtests_NOT_BUILT evnebtests_NOT_BUILT)\nendif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/evnebtests_include.cmake)
include(GoogleTest)

# GoogleTest cases too long for the quick tier (tests/slow/): full route
# searches of the campaign stages.
file(GLOB SLOW_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/slow/*.cpp)
add_executable(evnebslowtests ${SLOW_TEST_SOURCES} tests/support.cpp)
target_link_libraries(evnebslowtests PRIVATE evnebscripted evnebgame platformheadless evnebpng GTest::gtest GTest::gtest_main)
add_dependencies(evnebslowtests gamedata)
gtest_discover_tests(evnebslowtests WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS slow TIMEOUT 300 FIXTURES_REQUIRED testfolders
    ENVIRONMENT "XDG_DATA_HOME=${evneb_testfolders}/evnebslowtests/data\;XDG_CONFIG_HOME=${evneb_testfolders}/evnebslowtests/config")

# One test that runs a script of tests/ with ARGS: NAME, its LABEL, its
# TIMEOUT in seconds, the script, then its arguments.
function(evneb_script_test name label timeout script)
  add_test(NAME ${name} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT ${timeout})
endfunction()

# The golden runs and the generated files, each in a few seconds.
evneb_script_test(generated golden 120 generated.sh
  ${CMAKE_SOURCE_DIR} $<TARGET_FILE:artgen> $<TARGET_FILE:screenshots>)
evneb_script_test(replay_golden golden 120 golden.sh $<TARGET_FILE:replay>)
evneb_script_test(demo_reproduces golden 60 demo.sh $<TARGET_FILE:demo> ${CMAKE_SOURCE_DIR}/data)
# The verifier (which reads no picture or sound) gives the goldens' verdicts and state traces, byte for byte.
evneb_script_test(verify_golden golden 120 verifygolden.sh $<TARGET_FILE:evneb> ${CMAKE_SOURCE_DIR})
# The game as a later release builds it, another display version linked in
# place of services/version.cpp: every recording kept here verifies the same.
add_executable(evnebbumped main.cpp tests/bumped/version.cpp)
target_link_libraries(evnebbumped PRIVATE evnebgame platformwindow)
add_dependencies(evnebbumped gamedata)
evneb_script_test(version_bump golden 120 versionbump.sh $<TARGET_FILE:evneb> $<TARGET_FILE:evnebbumped>
  ${CMAKE_SOURCE_DIR})
# Synthesising every sound twice under the sanitizers takes a quarter of a
# minute of one core, more than any golden run: it waits for the full run.
evneb_script_test(soundgen_reproduces slow 120 soundgen.sh $<TARGET_FILE:soundgen> ${CMAKE_SOURCE_DIR}/data)

# The source as the formatter writes it (clang-format-14 --dry-run --Werror).
evneb_script_test(format format 60 format.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})

# The lint tier, from this build's compile_commands.json: clang-tidy, two
# files at a time, takes two and a half minutes on two cores; cppcheck and
# shellcheck some seconds each.
evneb_script_test(lint_clangtidy lint 600 lint.sh clang-tidy ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} 2)
evneb_script_test(lint_cppcheck lint 120 lint.sh cppcheck ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} 2)
evneb_script_test(lint_shellcheck lint 120 lint.sh shellcheck ${CMAKE_SOURCE_DIR})
set_tests_properties(lint_clangtidy lint_cppcheck PROPERTIES PROCESSORS 2)
# Next longest after fuzz_quick: started early too.
set_tests_properties(lint_clangtidy PROPERTIES COST 800)

# The tests that use threads (the route finder on a thread of its own, the
# editor's proof, Online's transfers and the ghosts' checks) under ThreadSanitizer, in a build of their own in threads/
# that makes only them (tests/threads.sh); it compiles two files at a time.
if(EVNEB_SANITIZE_THREADS)
  add_executable(evnebthreadtests tests/routefinder_test.cpp tests/editor_test.cpp tests/online_test.cpp
    tests/support.cpp)
  target_link_libraries(evnebthreadtests PRIVATE evnebscripted evnebgame platformheadless evnebpng GTest::gtest GTest::gtest_main)
  # Online's ghosts are verified by the program, as the game verifies them.
  target_compile_definitions(evnebthreadtests PRIVATE EVNEB_PROGRAM="$<TARGET_FILE:evneb>")
  add_dependencies(evnebthreadtests gamedata evneb)
else()
  evneb_script_test(threads slow 900 threads.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/threads)
  set_tests_properties(threads PROPERTIES PROCESSORS 2 COST 300)
endif()

# Tests of the real program: in a window under Xvfb with real key events,
# with no display at all, installed, and as a package.
add_executable(closewindow tools/closewindow.cpp)
target_link_libraries(closewindow PRIVATE X11::X11)
# One test of the real program: tests/NAME.sh with ARGS, in tier LABEL, alone
# on the machine (their timings and displays must not meet), within TIMEOUT s.
function(evneb_program_test name label timeout)
  evneb_script_test(${name} ${label} ${timeout} ${name}.sh ${ARGN})
  set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
endfunction()
evneb_program_test(window_play window 180 $<TARGET_FILE:evneb> $<TARGET_FILE:closewindow> ${CMAKE_BINARY_DIR}/shots/play)
# A gamepad for machines without one: preloaded into the game, it stands in
# for the joystick device that the library's Linux driver reads.
add_library(fakejoystick MODULE tools/fakejoystick.cpp)
target_link_libraries(fakejoystick PRIVATE ${CMAKE_DL_LIBS})
evneb_program_test(window_pad window 180 $<TARGET_FILE:evneb> $<TARGET_FILE:fakejoystick> ${CMAKE_BINARY_DIR}/shots/pad)
evneb_program_test(window_keys window 180 $<TARGET_FILE:evneb> ${CMAKE_BINARY_DIR}/shots/keys)
evneb_program_test(window_smoke window 120 $<TARGET_FILE:evneb> ${CMAKE_BINARY_DIR}/shots/smoke)
evneb_program_test(window_scale window 180 $<TARGET_FILE:evneb> ${CMAKE_BINARY_DIR}/shots/scale)
evneb_program_test(window_ends window 120 $<TARGET_FILE:evneb>)
evneb_program_test(window_edit window 120 $<TARGET_FILE:evneb> ${CMAKE_BINARY_DIR}/shots/edit)
# The real program with no display says so and ends with status 1.
evneb_script_test(nodisplay window 120 nodisplay.sh $<TARGET_FILE:evneb>)
evneb_program_test(window_sound window 180 $<TARGET_FILE:evneb> $<TARGET_FILE:closewindow> ${CMAKE_BINARY_DIR}/shots/sound)
evneb_program_test(window_record window 180 $<TARGET_FILE:evneb> ${CMAKE_BINARY_DIR}/shots/record)
evneb_program_test(window_scores window 180 $<TARGET_FILE:evneb> ${CMAKE_BINARY_DIR}/shots/scores)
evneb_program_test(window_practice window 180 $<TARGET_FILE:evneb> ${CMAKE_BINARY_DIR}/shots/practice)
evneb_program_test(install slow 120 ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/shots/install)
# The Debian package, made from its own release build in package/.
evneb_program_test(package slow 900 ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/package ${CMAKE_BINARY_DIR}/shots/package)

# The game online against the real evneb-board on loopback (tests/board/online_test.cpp),
# in the board's tier where the board is built; ports 18100-18119.
if(TARGET evneb-board)
  add_executable(onlineboardtests tests/board/online_test.cpp tests/support.cpp)
  target_link_libraries(onlineboardtests PRIVATE evnebscripted evnebgame platformheadless evnebpng
    PkgConfig::HTTPLIB GTest::gtest GTest::gtest_main)
  target_compile_definitions(onlineboardtests PRIVATE EVNEB_SOURCE="${CMAKE_SOURCE_DIR}"
    EVNEB_BOARD="$<TARGET_FILE:evneb-board>" EVNEB_PROGRAM="$<TARGET_FILE:evneb>"
    EVNEB_ROUTEFINDER="$<TARGET_FILE:routefinder>")
  add_dependencies(onlineboardtests evneb-board evneb routefinder gamedata)
  add_test(NAME board_online COMMAND onlineboardtests --gtest_brief=1)
  set_tests_properties(board_online PROPERTIES LABELS board TIMEOUT 300 ENVIRONMENT "EVNEB_BOARD_PORTS=18100"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  # F7, a download and Esc in a real window, against a real board on port 18101.
  evneb_program_test(window_online window 180 $<TARGET_FILE:evneb> $<TARGET_FILE:evneb-board>
    $<TARGET_FILE:routefinder> ${CMAKE_BINARY_DIR}/shots/online)
endif()
