# Cross build for 32-bit ARM with hardware floating point (Debian armhf):
# cmake --preset armhf
set(VIRAVI_TARGET_TRIPLET arm-linux-gnueabihf)
set(VIRAVI_QEMU_CPU arm)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
