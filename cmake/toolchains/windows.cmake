# 64-bit Windows with Debian's MinGW-w64 cross compiler (package g++-mingw-w64-x86-64-posix),
# whose programs and tests run under Wine (package wine). The posix-threads compiler is the
# one whose C++ runtime has std::thread and friends complete; the programs and the tests link
# it statically, so that they run on a Windows machine without the compiler's DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# GCC keeps the 64-bit Windows stack aligned to 16 bytes only, yet spills 32- and 64-byte
# vectors there with aligned moves (GCC bug 54412), which fault in the AVX2 and AVX-512 forms.
# The assembler writes every aligned vector move as an unaligned one (binutils 2.38 and later),
# which costs nothing on the processors that have those forms.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Wine keeps its Windows folders in the build directory, and says nothing of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all wine)
set(ARRTOOLS_GTEST_SOURCE /usr/src/googletest)
