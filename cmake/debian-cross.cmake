# The common part of the cross toolchain files: Debian's cross compiler for
# ANS_TRIPLET, with the target's libraries and headers under /usr/ANS_TRIPLET.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ANS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ANS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ANS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks for the target's packages only, so that nothing is built
# against the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ANS_TRIPLET}/pkgconfig:/usr/${ANS_TRIPLET}/lib/pkgconfig)
