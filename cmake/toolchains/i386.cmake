# Debian i386: 32-bit x86, without SSE2 in the baseline.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ARRTOOLS_TRIPLET i686-linux-gnu)
set(ARRTOOLS_QEMU i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
