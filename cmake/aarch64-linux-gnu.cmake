# Toolchain file: AArch64 with Debian's cross compiler; the tests run under
# qemu user-mode emulation.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ANS_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
