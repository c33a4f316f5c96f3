# Installing and packaging: where `cmake --install` puts the program, its
# data and its desktop files, and the Debian package CPack makes of them.
# Included from the top CMakeLists.txt.

# Installed, the program and its data stay together in lib/evneb (private to
# the game, so never a multiarch folder); a link in bin/ (games/ under /usr, as
# Debian keeps games) points to it, and the program finds its data beside its
# real path.
include(GNUInstallDirs)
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

# `cpack -G DEB` (or the package target) in a release build makes the Debian
# package: everything above under /usr, its dependencies read from the binary.
set(CPACK_PACKAGE_NAME evneb)
set(CPACK_PACKAGE_VENDOR "Dovan Kestrov")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "platform game about two agents after stolen gold")
set(CPACK_PACKAGE_DESCRIPTION "Two agents, EV and NEB, go after stolen gold through four single-screen
stages: a warehouse, a cave, a lower cave and a bank's safe. The player runs
and jumps between floors, dodging patrolling and chasing enemies, blinking
lasers and fading spikes. Story screens tell the case between the stages.")
set(CPACK_PACKAGE_CONTACT "EV & NEB maintainers <maintainers@evneb.example.org>" CACHE STRING "Package maintainer")
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${EVNEB_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
