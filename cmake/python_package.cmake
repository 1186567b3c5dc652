# With the Python module built, the Debian packaging makes two packages: lorvenk (everything
# but the module, as without it) and python3-lorvenk (the module, for the interpreter it was
# built for). Included before install_and_package.cmake, whose include(CPack) reads these.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME lorvenk)
set(CPACK_DEBIAN_UNSPECIFIED_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-lorvenk)
set(CPACK_DEBIAN_PYTHON_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "lorvenk.measure(), measure_many() and trace(): the lorvenk tool's figures on numpy arrays and files")
# The extension's ABI is that of one minor version of the interpreter (python/CMakeLists.txt
# hands up the major and minor version it was built for). It reads audio files through
# libsndfile, as the tool does; dpkg-shlibdeps, where it runs, names that library itself.
math(EXPR next_minor "${LORVENK_PYTHON_MINOR} + 1")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${LORVENK_PYTHON_MAJOR}.${LORVENK_PYTHON_MINOR}), python3 (<< ${LORVENK_PYTHON_MAJOR}.${next_minor}), python3-numpy")
# Removing it takes the byte-code caches of its modules with it (cmake/debian/).
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/python3-lorvenk.prerm
               ${PROJECT_BINARY_DIR}/debian/python3-lorvenk/prerm COPYONLY)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/python3-lorvenk/prerm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The DataFrames need pandas, the Dask recipe Dask; the rest of the module needs neither.
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pandas, python3-dask, python3-distributed")
find_program(LORVENK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT LORVENK_DPKG_SHLIBDEPS)
  string(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ", libsndfile1")
endif()
