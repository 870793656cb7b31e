#!/usr/bin/env bash
# Cross-builds the static libpng and libjpeg that JUCE's image loaders need on Windows (Debian's
# JUCE leaves its bundled copies out), from Debian's source packages, into PREFIX. zlib comes from
# libz-mingw-w64-dev. Does nothing when PREFIX already holds both libraries from the same sources.
#
#   tools/windows/build-deps.sh PREFIX
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
prefix="${1:?usage: build-deps.sh PREFIX}"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
stamp="$prefix/.sources"
packages=(libpng1.6 libjpeg-turbo)

# The source versions on offer, newest first: the security archive may list a version whose files it
# no longer serves, so older ones are tried in turn.
source_versions() {
  apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -Vru
}

wanted="$(for p in "${packages[@]}"; do echo "$p $(source_versions "$p" | tr '\n' ' ')"; done)"
if [ -f "$prefix/lib/libpng16.a" ] && [ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/include/jpegint.h" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$wanted" ]; then
  exit 0
fi

src="$prefix/src"
rm -rf "$src"
mkdir -p "$src"
fetch_source() {
  local package="$1" version
  for version in $(source_versions "$package"); do
    if (cd "$src" && apt-get source -q "$package=$version" >/dev/null 2>&1); then
      find "$src" -maxdepth 1 -mindepth 1 -type d -name "${package}-*" | head -1
      return 0
    fi
  done
  echo "build-deps: cannot fetch the source package $package (are deb-src entries enabled?)" >&2
  return 1
}

cmake_cross() {
  local source_dir="$1"; shift
  cmake -S "$source_dir" -B "$source_dir/build-win" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "$@" >/dev/null
  cmake --build "$source_dir/build-win" >/dev/null
  cmake --install "$source_dir/build-win" >/dev/null
}

png_dir="$(fetch_source libpng1.6)"
cmake_cross "$png_dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON

jpeg_dir="$(fetch_source libjpeg-turbo)"
cmake_cross "$jpeg_dir" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# JUCE's loader defines JPEG_INTERNALS, so jpeglib.h also wants the private header.
cp "$jpeg_dir/jpegint.h" "$prefix/include/"
# JUCE includes jpeglib.h inside a namespace of its own and names `boolean` there, but Windows'
# rpcndr.h (read first) makes jconfig.h skip its typedef. The same type (unsigned char, as the
# library was built) is declared unconditionally; a repeated identical typedef is valid C and C++.
sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
  "$prefix/include/jconfig.h"
grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"

# libjpeg-turbo names its static archive libjpeg.a; libpng installs libpng16.a and libpng.a.
echo "$wanted" > "$stamp"
rm -rf "$src"
