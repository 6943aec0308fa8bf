# A cross build with Debian's cross compiler for ARRTOOLS_TRIPLET, whose programs and tests run
# under qemu-user (Debian packages g++-<triplet> and qemu-user-static). Included by the files
# beside it, one for each architecture, which set the triplet and qemu's name for it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ARRTOOLS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ARRTOOLS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ARRTOOLS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${ARRTOOLS_QEMU}-static -L /usr/${ARRTOOLS_TRIPLET})
set(ARRTOOLS_GTEST_SOURCE /usr/src/googletest)
