# Installing and packaging: where `cmake --install` puts the program, its
# data and its desktop files, and the Debian packages CPack makes of them:
# evneb, the game (the component `game`), and evneb-board, the board beside
# it (`board`, when the board is built). Included from the top CMakeLists.txt.

# Installed, the program and its data stay together in lib/evneb (private to
# the game, so never a multiarch folder); a link in bin/ (games/ under /usr, as
# Debian keeps games) points to it, and the program finds its data beside its
# real path.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)
set(EVNEB_PROGRAMDIR lib/evneb)
install(TARGETS evneb DESTINATION ${EVNEB_PROGRAMDIR})
# Stripped (as in the package), the program also loses the compiler's notes.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${EVNEB_PROGRAMDIR}/evneb\")
  endif()
")
install(DIRECTORY data/ DESTINATION ${EVNEB_PROGRAMDIR}/data)
# Worked out at install time, so that --prefix and the package's /usr are
# honoured; the link is relative, so it holds wherever the tree is unpacked.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(linkdir games)
  else()
    set(linkdir ${CMAKE_INSTALL_BINDIR})
  endif()
  set(EVNEB_BINDIR \"\${CMAKE_INSTALL_PREFIX}/\${linkdir}\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${EVNEB_BINDIR}\")
  file(CREATE_LINK ../${EVNEB_PROGRAMDIR}/evneb \"\$ENV{DESTDIR}\${EVNEB_BINDIR}/evneb\" SYMBOLIC)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/evneb.desktop.in
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/evneb.desktop\" @ONLY)
")
install(FILES packaging/evneb.xpm DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps)
install(DIRECTORY packaging/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# What software centres show. Set these to where the game is published: the
# component id is its name there for good, and the screenshots are docs/*.png.
set(EVNEB_APPID "org.example.evneb" CACHE STRING "AppStream component id (reverse domain name)")
set(EVNEB_HOMEPAGE "https://evneb.example.org" CACHE STRING "The game's home page")
set(EVNEB_SCREENSHOTS "${EVNEB_HOMEPAGE}/docs" CACHE STRING "Web folder holding docs/*.png")
configure_file(packaging/evneb.metainfo.xml.in ${EVNEB_APPID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${EVNEB_APPID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page and the changelog go compressed, without a time stamp.
foreach(doc evneb.6 changelog)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${doc}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/${doc} ${CMAKE_BINARY_DIR}/${doc}
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/${doc}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${doc} VERBATIM)
endforeach()
add_custom_target(packagedocs ALL DEPENDS ${CMAKE_BINARY_DIR}/evneb.6.gz ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/evneb.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The board: evneb-board, the route finder and the picture tool beside the
# game's program (it verifies with that program and reads its data/stages),
# its web folder (the pages' files and the browser's core, as built), a link
# in bin/, the systemd unit and its settings file (under /lib and /etc when
# the prefix is /usr, as Debian keeps them; under the prefix otherwise), the
# manual page, the documents and the nginx example.
# (EVNEB_BOARD in the cache tells tests/package.sh to build and check it.)
set(EVNEB_BOARD OFF CACHE INTERNAL "The board is installed and packaged")
if(TARGET evneb-board AND TARGET stagepicture)
  set(EVNEB_BOARD ON CACHE INTERNAL "The board is installed and packaged")
  install(TARGETS evneb-board routefinder stagepicture DESTINATION ${EVNEB_PROGRAMDIR} COMPONENT board)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program evneb-board routefinder stagepicture)
        execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${EVNEB_PROGRAMDIR}/\${program}\")
      endforeach()
    endif()
  " COMPONENT board)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/web/ DESTINATION ${EVNEB_PROGRAMDIR}/web COMPONENT board)
  install(CODE "
    # (file(INSTALL) puts DESTDIR before an absolute destination itself.)
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(root \"\")
    else()
      set(root \"\${CMAKE_INSTALL_PREFIX}\")
    endif()
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK ../${EVNEB_PROGRAMDIR}/evneb-board
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/evneb-board\" SYMBOLIC)
    file(INSTALL ${CMAKE_SOURCE_DIR}/packaging/board/evneb-board.service DESTINATION \"\${root}/lib/systemd/system\")
    file(INSTALL ${CMAKE_SOURCE_DIR}/packaging/board/board.cfg DESTINATION \"\${root}/etc/evneb-board\")
  " COMPONENT board)
  foreach(doc evneb-board.1 changelog)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/board/${doc}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/board/${doc} ${CMAKE_BINARY_DIR}/board/${doc}
      COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/board/${doc}
      DEPENDS ${CMAKE_SOURCE_DIR}/packaging/board/${doc} VERBATIM)
  endforeach()
  add_custom_target(boarddocs ALL DEPENDS ${CMAKE_BINARY_DIR}/board/evneb-board.1.gz ${CMAKE_BINARY_DIR}/board/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/board/evneb-board.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT board)
  set(boarddocdir ${CMAKE_INSTALL_DATADIR}/doc/evneb-board)
  install(FILES ${CMAKE_BINARY_DIR}/board/changelog.gz packaging/copyright docs/board.md
    DESTINATION ${boarddocdir} COMPONENT board)
  install(FILES packaging/board/nginx.conf packaging/board/board.cfg DESTINATION ${boarddocdir}/examples COMPONENT board)
  file(WRITE ${CMAKE_BINARY_DIR}/board/conffiles "/etc/evneb-board/board.cfg\n")
endif()

# `cpack -G DEB` (or the package target) in a release build makes the Debian
# packages: everything above under /usr, their dependencies read from the binaries.
set(CPACK_PACKAGE_NAME evneb)
set(CPACK_PACKAGE_VENDOR "Dovan Kestrov")
# Each package's description names its summary in its first line (CPack would put
# a CPACK_PACKAGE_DESCRIPTION_SUMMARY before every package's).
set(CPACK_PACKAGE_CONTACT "EV & NEB maintainers <maintainers@evneb.example.org>" CACHE STRING "Package maintainer")
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${EVNEB_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME evneb)
set(CPACK_DEBIAN_GAME_DESCRIPTION "platform game about two agents after stolen gold
Two agents, EV and NEB, go after stolen gold through four single-screen
stages: a warehouse, a cave, a lower cave and a bank's safe. The player runs
and jumps between floors, dodging patrolling and chasing enemies, blinking
lasers and fading spikes. Story screens tell the case between the stages.")
set(CPACK_COMPONENTS_ALL game)
if(EVNEB_BOARD)
  list(APPEND CPACK_COMPONENTS_ALL board)
  set(CPACK_DEBIAN_BOARD_PACKAGE_NAME evneb-board)
  set(CPACK_DEBIAN_BOARD_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_BOARD_DESCRIPTION "EV & NEB's board: players share stages and runs, each verified
A server of the EV & NEB game, with a JSON API and web pages, where players
upload stages, which the route finder proves winnable before they are
listed, and recordings of runs, which the game verifies by replaying them
in a sandbox before they are ranked. It keeps its data in one SQLite file
or in PostgreSQL shared by several of its processes.")
  # The verifier is the game's own program, of the same version.
  set(CPACK_DEBIAN_BOARD_PACKAGE_DEPENDS "evneb (= ${PROJECT_VERSION}), bubblewrap")
  set(CPACK_DEBIAN_BOARD_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/board/conffiles)
endif()
include(CPack)
