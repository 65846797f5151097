# Makes the .deb with CPack and checks what it holds and that its tool runs
# and its pkg-config file is right where the package puts it.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

run(${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
file(GLOB debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb, found: ${debs}")
endif()

run(dpkg-deb --field ${debs} Package Depends)
if(NOT out MATCHES "Package: qorv\n" OR NOT out MATCHES "Depends: .*libc6")
  message(FATAL_ERROR "unexpected control fields:\n${out}")
endif()

run(dpkg-deb --contents ${debs})
set(python_files)
if(PYTHON)
  set(python_files ./usr/lib/python3/dist-packages/qorv/__init__.py
                   ./usr/lib/python3/dist-packages/qorv/__init__.pyi)
endif()
foreach(packed ${python_files} ./usr/bin/qorv ./usr/share/man/man1/qorv.1 ./usr/include/qorv/document.h
               ./usr/lib/libqorv.a ./usr/lib/cmake/qorv/qorvConfig.cmake
               ./usr/lib/cmake/qorv/qorvTargets.cmake ./usr/lib/pkgconfig/qorv.pc)
  string(FIND "${out}" " ${packed}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not in the package: ${packed}\n${out}")
  endif()
endforeach()

set(root ${WORK_DIR}/unpacked)
run(dpkg-deb --extract ${debs} ${root})
run(${root}/usr/bin/qorv list ${CONTAINER})
if(NOT out MATCHES "^Network\npaths\n")
  message(FATAL_ERROR "the packed qorv printed:\n${out}")
endif()
# The Python module from where the package puts it (lines, not ";", which
# would split the argument into a list).
if(PYTHON)
  set(ENV{PYTHONPATH} ${root}/usr/lib/python3/dist-packages)
  run(${PYTHON} -c "import qorv\nprint(qorv.open('${CONTAINER}')['Network']['Port'])")
  if(NOT out STREQUAL "8080\n")
    message(FATAL_ERROR "the packed Python module printed:\n${out}")
  endif()
endif()
set(ENV{PKG_CONFIG_PATH} ${root}/usr/lib/pkgconfig)
run(pkg-config --cflags qorv)
string(STRIP "${out}" cflags)
string(REGEX REPLACE "^-I" "" include_dir "${cflags}")
if(NOT EXISTS ${include_dir}/qorv/document.h)
  message(FATAL_ERROR "pkg-config points at ${cflags}, which holds no qorv/document.h")
endif()
