# Debian ppc64el: 64-bit POWER, little-endian.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(ARRTOOLS_TRIPLET powerpc64le-linux-gnu)
set(ARRTOOLS_QEMU ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
