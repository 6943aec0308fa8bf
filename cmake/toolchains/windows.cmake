# 64-bit Windows with Debian's MinGW-w64 cross compiler (package g++-mingw-w64-x86-64-posix),
# whose programs and tests run under Wine (package wine). The posix-threads compiler is the
# one whose C++ runtime has std::thread and friends complete. CMakeLists.txt links it statically
# and works around GCC's stack alignment on Windows, as for a native MinGW-w64 build.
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
# Wine keeps its Windows folders in the build directory, and says nothing of its own. Start one
# Wine for the build and the tests first, as .ci/cross windows does (WINEPREFIX=<build>/wine
# wineserver -p, then wineboot --init): Wine's background programs, started by the first test
# program instead, would hold its output open, and the listing of the unit tests would time out.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all wine)
set(ARRTOOLS_GTEST_SOURCE /usr/src/googletest)
