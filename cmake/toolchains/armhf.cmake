# Debian armhf: 32-bit ARM with hardware floating point.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ARRTOOLS_TRIPLET arm-linux-gnueabihf)
set(ARRTOOLS_QEMU arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
