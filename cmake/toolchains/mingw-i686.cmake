# Cross-compiles for Windows (i686) with Debian's mingw-w64 compilers.
# The POSIX thread model variants are used because they provide std::thread
# and std::mutex, which the win32 variants lack.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QORV_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QORV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QORV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QORV_MINGW_TRIPLET}-windres)

# Search the cross sysroot for libraries and headers, the host for tools.
set(CMAKE_FIND_ROOT_PATH /usr/${QORV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the runtime statically so the .exe files run without extra DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
