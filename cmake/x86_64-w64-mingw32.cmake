# Toolchain file: 64-bit Windows with Debian's MinGW-w64 cross compiler (the
# POSIX thread model, for std::thread); the tests run under wine64 in a wine
# prefix of the build's own (ANS_WINEPREFIX), which scripts/build-windows
# makes before the build lists the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ANS_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ANS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ANS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ANS_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ANS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config finds the target's packages only (Debian ships none for MinGW
# today), never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${ANS_TRIPLET}/lib/pkgconfig)
set(ANS_WINEPREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "The wine prefix the tests run in")
# No debugger for a program that crashes: wine's would end it with exit code 0.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEPREFIX=${ANS_WINEPREFIX} WINEDEBUG=-all
    WINEDLLOVERRIDES=winedbg.exe=d /usr/lib/wine/wine64)
