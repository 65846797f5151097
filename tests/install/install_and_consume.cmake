# Installs BUILD_DIR into a scratch prefix, checks what a user of the tool
# gets, and builds the consumer against the library twice: with
# find_package(qorv) and with pkg-config.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(expected "4 sections\nPort=8080\n")

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

function(expect_output program)
  run(${program} ${CONTAINER})
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "${program} printed:\n${out}\ninstead of:\n${expected}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed bin/qorv share/man/man1/qorv.1 include/qorv/document_table.h
                  ${LIBDIR}/libqorv.a ${LIBDIR}/cmake/qorv/qorvConfig.cmake
                  ${LIBDIR}/cmake/qorv/qorvConfigVersion.cmake ${LIBDIR}/pkgconfig/qorv.pc)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
run(${prefix}/bin/qorv list ${CONTAINER})
if(NOT out MATCHES "^Network\npaths\n")
  message(FATAL_ERROR "the installed qorv printed:\n${out}")
endif()

# The Python module, where a prefix other than /usr and /usr/local puts it
# (the layout of ~/.local and of a virtual environment).
if(PYTHON)
  file(GLOB python_dirs ${prefix}/lib/python3*/site-packages)
  if(NOT python_dirs)
    message(FATAL_ERROR "the Python module was not installed under ${prefix}/lib")
  endif()
  set(ENV{PYTHONPATH} ${python_dirs})
  run(${PYTHON} -c "import qorv\nprint(qorv.open('${CONTAINER}')['Network']['Port'])")
  if(NOT out STREQUAL "8080\n")
    message(FATAL_ERROR "the installed Python module printed:\n${out}")
  endif()
  unset(ENV{PYTHONPATH})
endif()

# find_package, from the prefix alone.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/with-cmake
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/with-cmake)
expect_output(${WORK_DIR}/with-cmake/consumer)

# pkg-config, with nothing but its flags.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(pkg-config --cflags --libs qorv)
separate_arguments(flags UNIX_COMMAND "${out}")
run(${CXX} -std=c++20 ${CONSUMER_DIR}/main.cc ${flags} -o ${WORK_DIR}/with-pkg-config)
expect_output(${WORK_DIR}/with-pkg-config)
