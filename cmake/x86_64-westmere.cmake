# Toolchain file: the native x86-64 build, with every test run under qemu as
# a processor without AVX2 (Westmere), so that AVX2 code reached before the
# processor check fails the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-x86_64 -cpu Westmere)
