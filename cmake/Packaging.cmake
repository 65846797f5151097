# Installing and packaging. `cmake --install` puts under the prefix:
#   bin/qorv and share/man/man1/qorv.1            (component tool, cli/)
#   include/qorv/*.h and lib/libqorv.a            (component development, library/)
#   lib/cmake/qorv/  for find_package(qorv)       (component development, here)
#   lib/pkgconfig/qorv.pc                         (component development, here)
#   the Python package qorv, in the dist-packages folder for the prefix
#                                                 (component python, python/)
# CPack makes a .deb of all of it on Linux, and from a Windows build a .zip
# for Windows users.
include(CMakePackageConfigHelpers)

set(QORV_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qorv)

install(EXPORT qorvTargets NAMESPACE qorv:: DESTINATION ${QORV_CMAKE_PACKAGE_DIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qorvConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/qorvConfig.cmake
  INSTALL_DESTINATION ${QORV_CMAKE_PACKAGE_DIR})
# Before 1.0 a new minor version may change the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qorvConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qorvConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/qorvConfigVersion.cmake
  DESTINATION ${QORV_CMAKE_PACKAGE_DIR} COMPONENT development)

# The .pc file finds the prefix from its own place, so it stays right under
# any prefix: `cmake --install --prefix`, the .deb's /usr, an unpacked tree.
file(RELATIVE_PATH QORV_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qorv.pc.in ${CMAKE_CURRENT_BINARY_DIR}/qorv.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qorv.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

set(CPACK_PACKAGE_NAME qorv)
set(CPACK_PACKAGE_VENDOR "QORV viewer developers")
set(QORV_PACKAGE_CONTACT "QORV viewer developers" CACHE STRING
    "Maintainer of the packages, as \"Name <address>\"")
set(CPACK_PACKAGE_CONTACT "${QORV_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Reads, searches, exports and builds QORV container files")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})

if(WIN32)
  # The .zip for Windows users holds the component "viewer": the 32-bit
  # viewer and a short read-me. The viewer's own install rules give both.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL viewer)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME "qorv-viewer-${PROJECT_VERSION}-win32")
  else()
    set(CPACK_PACKAGE_FILE_NAME "qorv-viewer-${PROJECT_VERSION}-win64")
  endif()
else()
  # One .deb with the command and the library (all components).
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # needs dpkg-shlibdeps (dpkg-dev)
  set(CPACK_PACKAGE_DESCRIPTION
      "qorv lists, reads, searches and exports QORV containers, tells what their headers say, and builds new ones from JSON or INI. The package also holds the C++20 document library (headers, static library, CMake package and pkg-config file) that reads them, and the Python module qorv (import qorv) for the python3 of Debian 12.")
  if(TARGET qorv_python)
    # The extension module is built for this one Python version.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
        "python3 (>= ${QORV_PYTHON_VERSION}~), python3 (<< ${QORV_PYTHON_VERSION}.999)")
  endif()
endif()
include(CPack)
