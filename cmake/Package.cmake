# The Debian package: `cpack -G DEB` (or the `package` target) in a build folder makes
# tolvane_VERSION_ARCH.deb from what `cmake --install` puts under /usr. Its dependencies come from
# the shared libraries the programs link, through dpkg-shlibdeps, never from a list kept by hand.
if(UNIX AND NOT APPLE)
  find_program(DPKG_PROGRAM dpkg)
endif()
if(DPKG_PROGRAM)
  execute_process(COMMAND "${DPKG_PROGRAM}" --print-architecture
    OUTPUT_VARIABLE TOLVANE_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME tolvane)
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_CONTACT "${TOLVANE_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text editor that keeps Unix and PC line breaks")
  # CPack puts the summary above this, as the description's first line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tolvane is a small desktop text editor whose one job is to let Unix text
files (lines ended by LF) be edited without losing their line-break
convention. It tells from a file's bytes whether it is a Unix file or a PC
file (lines ended by CR LF), shows the text, and writes it back in the
format chosen in the window, keeping the previous contents in a backup.")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${TOLVANE_DEB_ARCHITECTURE}")
  set(CPACK_DEBIAN_FILE_NAME "tolvane_${PROJECT_VERSION}_${TOLVANE_DEB_ARCHITECTURE}.deb")
  set(CPACK_DEBIAN_PACKAGE_SECTION editors)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TOLVANE_WEB_URL}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # No library names the font: the form font "MS Sans Serif" is drawn with Liberation Sans Narrow,
  # the one the captions and the About notes are measured to fit.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
  # The project's eol attribute is read through git where it is installed; without it only
  # .editorconfig is read.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "git")
  # Where the package lands, for the checks in tests/package.
  set(TOLVANE_DEB_FILE "${CMAKE_BINARY_DIR}/${CPACK_DEBIAN_FILE_NAME}")
  include(CPack)
endif()

if(TOLVANE_TESTS AND TOLVANE_GUI AND UNIX)
  add_subdirectory(tests/package)
endif()
