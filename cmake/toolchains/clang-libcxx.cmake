# clang with LLVM's libc++, the standard library of macOS and the BSDs (Debian packages clang,
# libc++-dev and libc++abi-dev). GoogleTest is compiled from source against the same library.
# Debug information in DWARF 4, as Debian 12's valgrind cannot read clang's DWARF 5.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++ -gdwarf-4")
set(ARRTOOLS_GTEST_SOURCE /usr/src/googletest)
