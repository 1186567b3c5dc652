# Installation of the tool with its manual pages and bash completion, the library with its header, pkg-config file
# and CMake package, and the Debian package built from them:
#   cmake --install build/release --prefix /usr/local
#   (cd build/release && cpack -G DEB)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS lorvenk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/lorvenk.1 ${PROJECT_SOURCE_DIR}/man/lorvenk-summary.1
              ${PROJECT_SOURCE_DIR}/man/lorvenk-check.1 ${PROJECT_SOURCE_DIR}/man/lorvenk-report.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion looks for a command's completion, under /usr or /usr/local alike.
install(FILES ${LORVENK_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

install(TARGETS lorvenk_shared lorvenk_core EXPORT lorvenkTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/lorvenk/lorvenk.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lorvenk)

set(LORVENK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/lorvenk)
install(EXPORT lorvenkTargets NAMESPACE lorvenk:: DESTINATION ${LORVENK_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/lorvenkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/lorvenkConfig.cmake INSTALL_DESTINATION ${LORVENK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/lorvenkConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/lorvenkConfig.cmake ${PROJECT_BINARY_DIR}/lorvenkConfigVersion.cmake
        DESTINATION ${LORVENK_CMAKE_DIR})

file(RELATIVE_PATH LORVENK_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" LORVENK_PC_TO_PREFIX "${LORVENK_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/lorvenk.pc.in ${PROJECT_BINARY_DIR}/lorvenk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lorvenk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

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
  "results text file. See lorvenk(1)."
  "The package also holds the measurement as a C library (liblorvenk, shared"
  "and static) with its header, a pkg-config file and a CMake package.")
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
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libsndfile1, libkissfft-float131")
endif()

include(CPack)
