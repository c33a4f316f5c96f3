# The rules in the browser: the core (evnebcore's sources and web/core.cpp)
# compiled to WebAssembly by Debian's emscripten, and the page's scripts, into
# ${CMAKE_BINARY_DIR}/web/ beside the pages' pictures:
#   evneb-core.wasm, evneb-core.mjs  the core and emscripten's loader for it
#   evneb.js                         the layer the pages use (web/evneb.js)
#   viewer.js, play.js               watching a run, playing a stage
# Emscripten rather than clang's own wasm32-wasi target: the core reads its
# files with C++ exceptions (a refusal, and the end of every recording), and
# Debian's wasi C++ library has none; emscripten's comes with them.
# Then the core under Node against the game's own verifier (tests/webcore/).
# Included from the top CMakeLists.txt after the core's sources are listed.
find_program(EMXX em++)
if(NOT EMXX)
  message(STATUS "emscripten is missing: the browser's core (web/evneb-core.wasm) is not built")
  return()
endif()

set(web ${CMAKE_BINARY_DIR}/web)
set(coreinputs)
foreach(source IN LISTS CORE_SOURCES)
  list(APPEND coreinputs ${CMAKE_SOURCE_DIR}/${source})
endforeach()
list(APPEND coreinputs ${CMAKE_SOURCE_DIR}/web/core.cpp)
file(GLOB coreheaders CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/world/*.h ${CMAKE_SOURCE_DIR}/stages/*.h
  ${CMAKE_SOURCE_DIR}/services/*.h)
set(coreexports evneb_alloc evneb_free evneb_answer evneb_answersize evneb_setstage evneb_loadrecording evneb_seek
  evneb_play evneb_enter evneb_frame evneb_answerpause evneb_retry evneb_recording)
list(TRANSFORM coreexports PREPEND _)
string(REPLACE ";" "," coreexports "${coreexports}")
# Debian's emscripten runs its tools under Node with Debian's own modules
# (acorn and the rest), which a Node from elsewhere does not look for.
add_custom_command(OUTPUT ${web}/evneb-core.wasm ${web}/evneb-core.mjs
  COMMAND ${CMAKE_COMMAND} -E make_directory ${web}
  COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
    ${EMXX} -std=c++17 -O2 -fexceptions -I${CMAKE_SOURCE_DIR} ${coreinputs}
    -sMODULARIZE -sEXPORT_ES6 -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH -sEXPORT_NAME=evnebcore
    -sEXPORTED_FUNCTIONS=${coreexports} -sEXPORTED_RUNTIME_METHODS=HEAPU8
    -o ${web}/evneb-core.mjs
  DEPENDS ${coreinputs} ${coreheaders}
  COMMENT "Compiling the core to WebAssembly (emscripten)"
  VERBATIM)
set(webscripts)
foreach(script evneb.js viewer.js play.js)
  add_custom_command(OUTPUT ${web}/${script}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${script} ${web}/${script}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${script})
  list(APPEND webscripts ${web}/${script})
endforeach()
add_custom_target(webcore ALL DEPENDS ${web}/evneb-core.wasm ${webscripts})
if(TARGET evneb-board)
  add_dependencies(evneb-board webcore)
endif()

if(NOT EVNEB_TESTS)
  return()
endif()
# The core under Node: every state of the demo, the golden runs and the
# example stages' routes the same as the game's verifier's, frame for frame.
find_program(NODE node)
if(NODE)
  add_test(NAME webcore COMMAND ${NODE} --test ${CMAKE_SOURCE_DIR}/tests/webcore/core.test.mjs)
  set_tests_properties(webcore PROPERTIES LABELS unit TIMEOUT 300 ENVIRONMENT
    "EVNEB_WEB=${web};EVNEB=$<TARGET_FILE:evneb>;EVNEB_DATA=${CMAKE_SOURCE_DIR}/data;EVNEB_TESTS=${CMAKE_SOURCE_DIR}/tests")
endif()
