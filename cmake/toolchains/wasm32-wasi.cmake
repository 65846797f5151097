# Builds for WebAssembly (wasm32-wasi) with Debian's clang-19, wasi-libc and
# libc++ for wasm32. The web page runs the result in a browser; ctest and
# GoogleTest's discovery run the test programs under Node's WASI.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_VERSION 1)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_AR llvm-ar-19 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-19 CACHE FILEPATH "")
# try and catch compile, but wasm32-wasi's libc++ is built without
# exceptions: an allocation failure ends the module (a trap) instead of
# throwing std::bad_alloc. The page's worker starts a fresh module then.
set(CMAKE_EXECUTABLE_SUFFIX ".wasm")
# Programs cannot be run while CMake checks the compiler.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

find_program(QORV_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QORV_NODE} ${CMAKE_CURRENT_LIST_DIR}/../../web/run-wasi.mjs)
