# Builds for 32-bit x86 Linux with the host's GCC (g++-multilib), so that the
# code paths that exist only where size_t is 32 bits run in the tests. This
# machine's kernel runs no 32-bit programs: ctest, GoogleTest's discovery and
# the tests that start `qorv` run them through qemu's user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# No -msse2: like the Windows i686 build, this one keeps the compiler's i686
# baseline, so the SSE2 and AVX2 kernels are chosen at run time from what the
# CPU has, as they are in the program users get (the kernels' test checks
# that choice here).
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

find_program(QORV_I386_EMULATOR qemu-i386-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QORV_I386_EMULATOR})
