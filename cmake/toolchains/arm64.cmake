# Debian arm64: 64-bit ARM, little-endian.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ARRTOOLS_TRIPLET aarch64-linux-gnu)
set(ARRTOOLS_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
