# SPDX-License-Identifier: MIT
# What an installation holds besides the program and QUOREN.COM: the man page with this
# version, the desktop entry and its icons, bash completion and the documents.

# The man page's header carries the version and release date; man pages are installed
# gzipped, without a time stamp so that builds are reproducible.
set(QUOREN_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
configure_file(doc/quoren.1 ${QUOREN_DOC_DIR}/quoren.1 @ONLY)
add_custom_command(OUTPUT ${QUOREN_DOC_DIR}/quoren.1.gz
  COMMAND gzip -9nc ${QUOREN_DOC_DIR}/quoren.1 > ${QUOREN_DOC_DIR}/quoren.1.gz
  DEPENDS ${QUOREN_DOC_DIR}/quoren.1
  COMMENT "Compressing the man page")
add_custom_target(man_page ALL DEPENDS ${QUOREN_DOC_DIR}/quoren.1.gz)
install(FILES ${QUOREN_DOC_DIR}/quoren.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The icons are the still picture, recorded by the program just built and cropped square.
set(QUOREN_ICON_SIZES 16 22 24 32 48 64 128 256)
set(QUOREN_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
add_executable(quoren_icon packaging/icon.cpp)
target_link_libraries(quoren_icon PRIVATE PNG::PNG)
set(icons)
foreach(size ${QUOREN_ICON_SIZES})
  list(APPEND icons ${QUOREN_ICON_DIR}/${size}x${size}/quoren.png)
  install(FILES ${QUOREN_ICON_DIR}/${size}x${size}/quoren.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
file(MAKE_DIRECTORY ${QUOREN_ICON_DIR})
add_custom_command(OUTPUT ${icons}
  COMMAND quoren --record ${QUOREN_ICON_DIR}/still.png > /dev/null
  COMMAND quoren_icon ${QUOREN_ICON_DIR}/still.png ${QUOREN_ICON_DIR} ${QUOREN_ICON_SIZES}
  DEPENDS quoren quoren_icon
  COMMENT "Making the icons from the still picture")
add_custom_target(icons ALL DEPENDS ${icons})

install(FILES doc/quoren.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# A screen saver's hack: a link to the program where xscreensaver looks for hacks, its
# description where xscreensaver's settings look for them, and the entry that MATE's and Xfce's
# screen savers list.
file(RELATIVE_PATH QUOREN_HACK_TARGET ${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver ${CMAKE_INSTALL_FULL_BINDIR}/quoren)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/hack)
file(CREATE_LINK ${QUOREN_HACK_TARGET} ${PROJECT_BINARY_DIR}/hack/quoren SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/hack/quoren DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
install(FILES packaging/screensaver/quoren.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES packaging/screensaver/quoren.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
install(FILES packaging/quoren.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quoren)
install(FILES README.md LICENSE CHANGELOG.md packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES doc/terminals.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)

# Debian looks for a changelog in its own form, gzipped; it is made from CHANGELOG.md.
set(QUOREN_MAINTAINER "the quoren developers <quoren@users.noreply.invalid>")
add_custom_command(OUTPUT ${QUOREN_DOC_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUT=${QUOREN_DOC_DIR}/changelog
    -DMAINTAINER=${QUOREN_MAINTAINER} -DVERSION=${PROJECT_VERSION} -DDATE=${QUOREN_DATE}
    -P ${PROJECT_SOURCE_DIR}/packaging/debian-changelog.cmake
  COMMAND gzip -9nf ${QUOREN_DOC_DIR}/changelog
  DEPENDS CHANGELOG.md packaging/debian-changelog.cmake
  COMMENT "Writing the changelog in Debian's form" VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${QUOREN_DOC_DIR}/changelog.gz)
install(FILES ${QUOREN_DOC_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
