# Cross-compilation for Linux on 64-bit ARM (arm64, aarch64) with Debian's
# g++-aarch64-linux-gnu. zlib comes from Debian's multiarch zlib1g-dev:arm64,
# whose libz.a is in /usr/lib/aarch64-linux-gnu: CMake searches there, for the
# compiler's library architecture, and not in the host's x86_64 folders.
# Where qemu-user-static is installed, the built programs run under it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(RESUME_MOIS_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${RESUME_MOIS_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${RESUME_MOIS_CROSS_PREFIX}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${RESUME_MOIS_CROSS_PREFIX})

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

find_program(RESUME_MOIS_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(RESUME_MOIS_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RESUME_MOIS_QEMU_AARCH64})
endif()
