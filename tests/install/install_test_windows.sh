#!/usr/bin/env bash
# Windows: installs the built project into a temporary prefix, then builds
# the C consumer against the installed header and import library (through
# pkg-config), the same consumer finding the DLL by LoadLibrary, and the C++
# consumer through find_package(ans) (given ans_DIR, since the toolchain
# file keeps CMake's search inside the MinGW root), and runs each under wine
# with ans.dll copied beside it, as an application ships it.
#   install_test_windows.sh BUILD_DIR TESTS_INSTALL_DIR C_COMPILER TOOLCHAIN_FILE WINE...
set -euo pipefail
build=$1 here=$2 cc=$3 toolchain=$4; shift 4
wine=("$@")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/usr" >/dev/null
for f in bin/ans.dll lib/ans.lib lib/ans.def include/ans.h; do
  [ -f "$prefix/usr/$f" ] || { echo "not installed: $f"; exit 1; }
done
mkdir "$prefix/app"
cp "$prefix/usr/bin/ans.dll" "$prefix/app/"

flags=(-std=c99 -Wall -Wextra -Wpedantic -Werror)
export PKG_CONFIG_LIBDIR=$prefix/usr/lib/pkgconfig
"$cc" "${flags[@]}" "$here/consumer.c" -o "$prefix/app/consumer_c.exe" \
  $(pkg-config --cflags --libs ans) -static
"${wine[@]}" "$prefix/app/consumer_c.exe"
"$cc" "${flags[@]}" -DANS_CONSUMER_LOADLIBRARY "$here/consumer.c" -o "$prefix/app/consumer_dl.exe" \
  -I"$prefix/usr/include" -static
"${wine[@]}" "$prefix/app/consumer_dl.exe"

cmake -S "$here/cxx" -B "$prefix/cxx-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -Dans_DIR="$prefix/usr/lib/cmake/ans" \
  -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
cmake --build "$prefix/cxx-build" >/dev/null
cp "$prefix/cxx-build/consumer_cxx.exe" "$prefix/app/"
"${wine[@]}" "$prefix/app/consumer_cxx.exe"
