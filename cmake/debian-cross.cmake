# Shared part of the cross toolchain files beside it: Debian's cross compiler
# for VIRAVI_TARGET_TRIPLET (crossbuild-essential-<arch>) and the target's
# libraries and headers from the machine's own multiarch folders
# (libssl-dev:<arch> and the like, installed beside the native ones), so no
# separate sysroot is needed. `scripts/setup.sh emulation` installs all of it.
#
# The build runs programs it has just built (the manual-page writer, the
# program itself for the completion scripts, the unit tests to list their
# cases), so it needs qemu user-mode emulation: registered with binfmt_misc,
# a foreign binary runs like a native one (scripts/emulation.sh sets that up).
# Where binfmt_misc is not available, the emulator is also named as CMake's
# CROSSCOMPILING_EMULATOR, which covers the steps that CMake itself starts.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VIRAVI_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VIRAVI_TARGET_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VIRAVI_TARGET_TRIPLET})
set(PKG_CONFIG_EXECUTABLE ${VIRAVI_TARGET_TRIPLET}-pkg-config CACHE FILEPATH "")

# Programs (python3, dpkg-buildflags, the build tools) are the build
# machine's; libraries, headers and CMake packages are the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

find_program(VIRAVI_QEMU qemu-${VIRAVI_QEMU_CPU}-static qemu-${VIRAVI_QEMU_CPU})
if(VIRAVI_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VIRAVI_QEMU})
endif()
