# The board (board/, evneb-board) and its tests; included from the top
# CMakeLists.txt. It is built when Debian's libraries for it are there
# (tools/setup.sh's boardpackages: cpp-httplib, nlohmann-json, SQLite, libpq,
# libsodium); without them the game builds as ever and the board is left out.
pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
pkg_check_modules(LIBPQ IMPORTED_TARGET libpq)
find_package(nlohmann_json 3 CONFIG QUIET)
find_package(SQLite3 QUIET)
# (libsodium, which the game itself needs, is found by the top CMakeLists.txt.)
if(NOT (HTTPLIB_FOUND AND LIBPQ_FOUND AND nlohmann_json_FOUND AND SQLite3_FOUND))
  message(STATUS "evneb-board is not built: tools/setup.sh's boardpackages are missing")
  return()
endif()

# Everything of the board but its entry point, for the program and the tests;
# the stage file reader is the game's own (its core, and its files' bytes).
file(GLOB BOARD_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/board/*.cpp)
list(REMOVE_ITEM BOARD_SOURCES ${CMAKE_SOURCE_DIR}/board/main.cpp)
add_library(evnebboard STATIC ${BOARD_SOURCES} ${CMAKE_SOURCE_DIR}/services/stagefilebytes.cpp
  ${CMAKE_SOURCE_DIR}/services/datafiles.cpp
  ${CMAKE_SOURCE_DIR}/platform/files.cpp)
target_include_directories(evnebboard PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(evnebboard PUBLIC evnebcore PkgConfig::HTTPLIB PkgConfig::LIBPQ
  PkgConfig::SODIUM nlohmann_json::nlohmann_json SQLite::SQLite3 Threads::Threads)

add_executable(evneb-board board/main.cpp)
target_link_libraries(evneb-board PRIVATE evnebboard)
# The verifier and the prover it runs by default live beside it.
add_dependencies(evneb-board evneb routefinder)

# The load tool: a launch day's traffic on boards on loopback, checked in
# their database afterwards (tools/boardload.sh runs it; the README gives the figures).
add_executable(boardload tools/boardload.cpp)
target_link_libraries(boardload PRIVATE evnebboard)

if(NOT EVNEB_TESTS)
  return()
endif()

# The board's tests are a tier of their own, `board`, in the full run:
#   board_unit        the handlers, the pages, the SQL layer, the signatures,
#                     the checks and the worker with doubles, and the sandbox
#                     for real
#   board_sqlite      the API suite against the real evneb-board on loopback,
#                     on its SQLite file
#   board_postgresql  the same suite on a real PostgreSQL that
#                     tests/board/postgres.sh starts in a temporary folder
find_package(GTest REQUIRED)
add_executable(boardtests tests/board/unit_test.cpp tests/board/pages_test.cpp tests/board/boardsupport.cpp)
target_link_libraries(boardtests PRIVATE evnebboard GTest::gtest GTest::gtest_main)
target_compile_definitions(boardtests PRIVATE EVNEB_SOURCE="${CMAKE_SOURCE_DIR}")
add_test(NAME board_unit COMMAND boardtests --gtest_brief=1)
set_tests_properties(board_unit PROPERTIES LABELS board TIMEOUT 180)

add_executable(boardapi tests/board/api_test.cpp tests/board/boardsupport.cpp)
target_link_libraries(boardapi PRIVATE evnebboard GTest::gtest GTest::gtest_main)
target_compile_definitions(boardapi PRIVATE EVNEB_SOURCE="${CMAKE_SOURCE_DIR}"
  EVNEB_BOARD="$<TARGET_FILE:evneb-board>" EVNEB_PROGRAM="$<TARGET_FILE:evneb>"
  EVNEB_ROUTEFINDER="$<TARGET_FILE:routefinder>")
add_dependencies(boardapi evneb-board evneb routefinder)
# Each suite has ports of its own (18080-18089, 18090-18099), so the two may run at once.
add_test(NAME board_sqlite COMMAND boardapi --gtest_brief=1)
set_tests_properties(board_sqlite PROPERTIES LABELS board TIMEOUT 300 ENVIRONMENT "EVNEB_BOARD_PORTS=18080")
# The board under attack (tests/board/attack_test.cpp): hostile requests, slow
# clients and the rate limits against a board of its own with its default
# limits, on ports 18250-18259.
add_executable(boardattack tests/board/attack_test.cpp tests/board/boardsupport.cpp)
target_link_libraries(boardattack PRIVATE evnebboard GTest::gtest GTest::gtest_main)
target_compile_definitions(boardattack PRIVATE EVNEB_SOURCE="${CMAKE_SOURCE_DIR}"
  EVNEB_BOARD="$<TARGET_FILE:evneb-board>" EVNEB_PROGRAM="$<TARGET_FILE:evneb>"
  EVNEB_ROUTEFINDER="$<TARGET_FILE:routefinder>")
add_dependencies(boardattack evneb-board evneb routefinder)
add_test(NAME board_attack COMMAND boardattack --gtest_brief=1)
set_tests_properties(board_attack PROPERTIES LABELS board TIMEOUT 300 ENVIRONMENT "EVNEB_BOARD_PORTS=18250")
add_test(NAME board_postgresql
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/board/postgres.sh $<TARGET_FILE:boardapi> --gtest_brief=1)
set_tests_properties(board_postgresql PROPERTIES LABELS board TIMEOUT 300 ENVIRONMENT "EVNEB_BOARD_PORTS=18090")
