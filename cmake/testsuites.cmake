# Run after the GoogleTest program is built (cmake -P): lists its tests and
# writes OUTPUT, a CTest file of one test per GoogleTest suite, so that a
# suite's cases share one start of the sanitized program instead of paying
# for one each.
# Variables: PROGRAM, OUTPUT, LABEL, TIMEOUT (s), WORKDIR, FOLDERS (where each
# suite's XDG folders are, FOLDERS/SUITE/data and config, emptied by the
# fixture testfolders).
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${result}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(tests "")
foreach(line IN LISTS lines)
  # A suite's line is its name and a full stop (then a comment for typed suites);
  # its cases follow, indented.
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND tests
      "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==] --gtest_brief=1)\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES LABELS ${LABEL} TIMEOUT ${TIMEOUT}"
      " WORKING_DIRECTORY [==[${WORKDIR}]==] FIXTURES_REQUIRED testfolders ENVIRONMENT"
      " [==[XDG_DATA_HOME=${FOLDERS}/${suite}/data;XDG_CONFIG_HOME=${FOLDERS}/${suite}/config]==])\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${tests}")
