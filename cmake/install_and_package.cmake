# Installation of the tool and its manual page, and the Debian package built from it:
#   cmake --install build/release --prefix /usr/local
#   (cd build/release && cpack -G DEB)
include(GNUInstallDirs)

install(TARGETS lorvenk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/lorvenk.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(LORVENK_PACKAGE_CONTACT "The lorvenk developers"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME lorvenk)
set(CPACK_PACKAGE_VENDOR "The lorvenk developers")
set(CPACK_PACKAGE_CONTACT "${LORVENK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "measure the gain a processing stage applied to a signal, band by band")
# One line per control-file line: CPack indents them under the summary.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "lorvenk compares a reference and a processed headerless 16-bit PCM file in"
  "20 ms frames, sums the spectral energy per frequency band (optionally only"
  "over the frames that a voice-activity flag file marks active) and appends"
  "the per-band energy ratio processed/reference, in dB and in percent, to a"
  "results text file. See lorvenk(1).")
set(CPACK_STRIP_FILES ON)
# Regular expressions, escaped twice: they pass through the generated CPack configuration.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git(/|$)" "/build/" "/build-.*/" "/results\\\\.txt$")

# The package installs under /usr, the default of the DEB generator.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(LORVENK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(LORVENK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

include(CPack)
