# Toolchain file: 32-bit x86 with Debian's cross compiler; the tests run on
# this processor through the cross C library's own loader.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ANS_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path
    /usr/i686-linux-gnu/lib)
