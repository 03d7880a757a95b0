# What `make install` puts on the system and what `make package` packs into a Debian package:
# the executable, its desktop entry (launcher and handler of qelt: links) and the icons in the
# hicolor theme. Everything else the program makes at run time (the per-user scheme entry, the
# autostart entry, its data folders). Only a build without the test control socket installs.
include(GNUInstallDirs)

if(QELT_TEST_HOOKS)
  install(CODE "message(FATAL_ERROR \"This build has the test control socket (QELT_TEST_HOOKS=ON): install a release build, as 'make install' does.\")")
  return()
endif()

install(TARGETS qelt-desktop RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The web process extension, where the release build's host looks for it (src/platform).
install(TARGETS qelt-page-memory LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/qelt-desktop/web-extensions")

set(QELT_INSTALLED_EXECUTABLE "${CMAKE_INSTALL_FULL_BINDIR}/qelt-desktop")
configure_file("${CMAKE_SOURCE_DIR}/packaging/qelt-desktop.desktop.in"
               "${CMAKE_BINARY_DIR}/packaging/qelt-desktop.desktop" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/qelt-desktop.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

foreach(icon IN ITEMS "32x32.png=32x32" "128x128.png=128x128" "128x128@2x.png=256x256")
  string(REPLACE "=" ";" icon "${icon}")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES "${CMAKE_SOURCE_DIR}/icons/${file}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps"
          RENAME "ai.qelt.desktop.png")
endforeach()

# The Debian package. Its dependencies come from the executable's libraries (dpkg-shlibdeps), its
# architecture from the build machine (dpkg --print-architecture), its version from the program's.
install(FILES "${CMAKE_SOURCE_DIR}/packaging/copyright" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/qelt-desktop")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelt-desktop)
string(REPLACE "-" "~" CPACK_PACKAGE_VERSION "${QELT_VERSION_TEXT}")
set(CPACK_PACKAGE_VENDOR "Qelt")
set(CPACK_PACKAGE_CONTACT "Qelt <desktop@qelt.ai>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Qelt AI chat service")
set(CPACK_PACKAGE_DESCRIPTION
    "Квелт brings the chats, agents, code workspace, site builder and media studio\nof the Qelt service to the desktop: a tray icon, global shortcuts, a window\nfor quick questions and qelt: links.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, pkexec")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Debian's changelog of a native package, compressed as Debian's tools do (gzip -9n).
string(TIMESTAMP QELT_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${CMAKE_SOURCE_DIR}/packaging/changelog.in" "${CMAKE_BINARY_DIR}/packaging/changelog" @ONLY)
execute_process(COMMAND gzip -9n -c "${CMAKE_BINARY_DIR}/packaging/changelog"
                OUTPUT_FILE "${CMAKE_BINARY_DIR}/packaging/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/changelog.gz" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/qelt-desktop")
include(CPack)
