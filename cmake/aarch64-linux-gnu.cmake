# Cross build for 64-bit ARM (Debian arm64): cmake --preset arm64
set(VIRAVI_TARGET_TRIPLET aarch64-linux-gnu)
set(VIRAVI_QEMU_CPU aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
