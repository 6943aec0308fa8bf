# Debian s390x: 64-bit, big-endian.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ARRTOOLS_TRIPLET s390x-linux-gnu)
set(ARRTOOLS_QEMU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
