# Installation in the standard places, and the Debian package built from it (cpack -G DEB).
include(GNUInstallDirs)

set(PLOTWYN_APP_ID org.plotwyn64.Plotwyn64)

install(TARGETS plotwyn64 plotwyn64-replay plotwyn64-fakeboard plotwyn64-xmodem
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/desktop/${PLOTWYN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/${PLOTWYN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/plotwyn64-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME plotwyn64.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/plotwyn64.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages, compressed as Debian installs them.
find_program(GZIP_PROGRAM gzip)
foreach(page plotwyn64 plotwyn64-replay plotwyn64-fakeboard plotwyn64-xmodem)
  set(source ${CMAKE_SOURCE_DIR}/desktop/man/${page}.1)
  if(GZIP_PROGRAM)
    set(packed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${packed}
      DEPENDS ${source} VERBATIM)
    list(APPEND PLOTWYN_MAN_PAGES ${packed})
  else()
    list(APPEND PLOTWYN_MAN_PAGES ${source})
  endif()
endforeach()
add_custom_target(man-pages ALL DEPENDS ${PLOTWYN_MAN_PAGES})
install(FILES ${PLOTWYN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plotwyn64)
set(CPACK_PACKAGE_VENDOR "Plotwyn64")
set(CPACK_PACKAGE_CONTACT "Plotwyn64 developers <plotwyn64@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "serial terminal for small boards, with graphics and XMODEM")
set(CPACK_PACKAGE_DESCRIPTION
    "A serial terminal for working with small boards that run a BASIC interpreter over a\n"
    "USB-serial adapter at up to 4,000,000 baud: VT100 text with colours, a graphics layer the\n"
    "board draws on, XMODEM transfers, paced paste, logging and saved pictures. Comes with a\n"
    "command-line transfer tool, a replay tool and a simulated board.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
include(CPack)
