#!/usr/bin/env bash
# Installs the built project into a temporary prefix, then builds and runs a C
# consumer through pkg-config and a C++ consumer through find_package(ans);
# with-tool: the installed ans-denoise runs without LD_LIBRARY_PATH.
set -euo pipefail
build=$1 here=$2 cc=$3 tool=${4:-without-tool}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/usr" >/dev/null
libdir=$(dirname "$(find "$prefix/usr" -name 'libans.so.0' | head -n 1)")
for f in libans.so libans.so.0; do [ -L "$libdir/$f" ] || { echo "missing symlink $f"; exit 1; }; done
for h in ans.h ans_version.h; do
  [ -f "$prefix/usr/include/$h" ] || { echo "header $h not installed"; exit 1; }
done

export PKG_CONFIG_PATH=$libdir/pkgconfig
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror "$here/consumer.c" -o "$prefix/consumer_c" \
  $(pkg-config --cflags --libs ans) -lm
LD_LIBRARY_PATH=$libdir "$prefix/consumer_c"
# The .pc file names the folders the install made, and the version the
# header has (both come from the one version in CMake).
[ "$(realpath -m "$(pkg-config --variable=libdir ans)")" = "$(realpath "$libdir")" ] &&
  [ "$(realpath -m "$(pkg-config --variable=includedir ans)")" = "$(realpath "$prefix/usr/include")" ] ||
  { echo "ans.pc names folders the install did not make: $(cat "$libdir/pkgconfig/ans.pc")"; exit 1; }
version=$(pkg-config --modversion ans)
[ "$(LD_LIBRARY_PATH=$libdir "$prefix/consumer_c" --version)" = "$version $version" ] ||
  { echo "ans.h and ans.pc disagree on the version"; exit 1; }

cmake -S "$here/cxx" -B "$prefix/cxx-build" -DCMAKE_PREFIX_PATH="$prefix/usr" >/dev/null
cmake --build "$prefix/cxx-build" >/dev/null
LD_LIBRARY_PATH=$libdir "$prefix/cxx-build/consumer_cxx"

if [ "$tool" = with-tool ]; then
  # Moved to another prefix after installing, it still finds its library.
  mv "$prefix/usr" "$prefix/moved"
  env -u LD_LIBRARY_PATH "$prefix/moved/bin/ans-denoise" --help >/dev/null ||
    { echo "installed ans-denoise cannot run without LD_LIBRARY_PATH"; exit 1; }
fi
