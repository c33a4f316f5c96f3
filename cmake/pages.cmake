# The board's pages (board/pages.cpp serves them): what they show that the
# build makes, into ${CMAKE_BINARY_DIR}/web/, the folder evneb-board serves
# at /web/ by default:
#   pictures/NAME.png  every picture of data/, the mask colour transparent,
#   font.png           the 8x8 font as a 16x16 grid of its glyphs (webassets)
#   stages/stageN.stage the campaign's stage files
#   docs/NAME.html     docs/board.md and docs/stages.md as HTML (cmark-gfm)
#   board.css, icon.png the pages' style sheet and icon
# and stagepicture, the tool the board's workers draw a stage's picture with.
# Then the browser tests of the pages (tests/web/), a tier of their own: web.
# Included from the top CMakeLists.txt after the board.
if(NOT TARGET evnebpng OR NOT TARGET evneb-board)
  message(STATUS "The board's pages are not built: libpng or the board's libraries are missing")
  return()
endif()

foreach(tool stagepicture webassets)
  add_executable(${tool} tools/${tool}.cpp)
  target_link_libraries(${tool} PRIVATE evnebscripted evnebgame platformheadless evnebpng)
  add_dependencies(${tool} gamedata)
endforeach()

set(web ${CMAKE_BINARY_DIR}/web)
file(GLOB gamebitmaps CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*.bmp)
add_custom_command(OUTPUT ${web}/font.png
  COMMAND webassets ${web}
  DEPENDS webassets ${gamebitmaps}
  COMMENT "Drawing the game's pictures and font for the web")
set(weboutputs ${web}/font.png)
foreach(n 1 2 3 4)
  add_custom_command(OUTPUT ${web}/stages/stage${n}.stage
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/stages/stage${n}.stage ${web}/stages/stage${n}.stage
    DEPENDS ${CMAKE_SOURCE_DIR}/data/stages/stage${n}.stage)
  list(APPEND weboutputs ${web}/stages/stage${n}.stage)
endforeach()
add_custom_command(OUTPUT ${web}/board.css ${web}/icon.png
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/board/web/board.css ${web}/board.css
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/icons/48x48/apps/evneb.png ${web}/icon.png
  DEPENDS ${CMAKE_SOURCE_DIR}/board/web/board.css ${CMAKE_SOURCE_DIR}/packaging/icons/48x48/apps/evneb.png)
list(APPEND weboutputs ${web}/board.css ${web}/icon.png)
find_program(CMARK_GFM cmark-gfm)
if(CMARK_GFM)
  foreach(doc board stages)
    add_custom_command(OUTPUT ${web}/docs/${doc}.html
      COMMAND ${CMAKE_COMMAND} -E make_directory ${web}/docs
      COMMAND ${CMAKE_COMMAND} -D CMARK=${CMARK_GFM} -D INPUT=${CMAKE_SOURCE_DIR}/docs/${doc}.md
        -D OUTPUT=${web}/docs/${doc}.html -P ${CMAKE_SOURCE_DIR}/cmake/markdown.cmake
      DEPENDS ${CMAKE_SOURCE_DIR}/docs/${doc}.md ${CMAKE_SOURCE_DIR}/cmake/markdown.cmake)
    list(APPEND weboutputs ${web}/docs/${doc}.html)
  endforeach()
else()
  message(STATUS "cmark-gfm is missing: the board's document pages will say so")
endif()
add_custom_target(webpages ALL DEPENDS ${weboutputs})
# The board draws its stages' pictures with the tool beside it, and serves the folder beside it.
add_dependencies(evneb-board stagepicture webpages)

if(NOT EVNEB_TESTS)
  return()
endif()

# The board's API suite draws its stages' pictures with it too.
target_compile_definitions(boardapi PRIVATE EVNEB_STAGEPICTURE="$<TARGET_FILE:stagepicture>")
add_dependencies(boardapi stagepicture)

# The pages in a real headless Chromium (Debian's, driven by playwright-core
# from npm) against the real evneb-board and its workers on loopback, ports
# 18120-18139 (tests/web/run.sh). Its screenshots go to build/test/web-shots/;
# `cmake --build BUILD --target webshots` takes them into docs/.
add_test(NAME web_pages COMMAND bash ${CMAKE_SOURCE_DIR}/tests/web/run.sh
  $<TARGET_FILE:evneb-board> $<TARGET_FILE:evneb> $<TARGET_FILE:routefinder> ${web} ${CMAKE_BINARY_DIR}/web-shots)
set_tests_properties(web_pages PROPERTIES LABELS web TIMEOUT 300 PROCESSORS 2 ENVIRONMENT "EVNEB_WEB_PORT=18120")
add_custom_target(webshots
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/web/run.sh $<TARGET_FILE:evneb-board> $<TARGET_FILE:evneb>
    $<TARGET_FILE:routefinder> ${web} ${CMAKE_SOURCE_DIR}/docs
  DEPENDS evneb-board evneb routefinder stagepicture webpages
  COMMENT "Taking the screenshots of the board's pages into docs/")
