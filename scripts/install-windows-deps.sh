#!/usr/bin/env bash
# Installs what the Windows build needs, as root (or through sudo): the MinGW-w64 cross compiler,
# NASM for libjpeg-turbo's SIMD code, NSIS, and Wine to run the tests; then builds, once, the
# static libraries the Windows program and its tests link: libjpeg-turbo and http-parser from
# Debian's own source packages (the same versions the Linux build links), GoogleTest from the
# sources Debian ships, and a copy of CLI11's headers. All are installed into build/windows-deps/
# of the repository. Safe to run again: every step that is already done is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
deps="$root/build/windows-deps"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
export DEBIAN_FRONTEND=noninteractive

packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools nasm nsis wine64 wine dpkg-dev xvfb cmake
  ninja-build googletest libcli11-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jpeg_prefix="$deps/libjpeg-turbo"
gtest_prefix="$deps/googletest"
http_parser_prefix="$deps/http-parser"
cli11_prefix="$deps/cli11"
jobs=2

# Source packages come from the same archive as the machine's binary packages: an entry of type
# deb-src is derived from each deb entry the machine already has, so no address is written here.
add_source_entries() {
  local list=/etc/apt/sources.list.d/zembroview-deb-src.sources
  if grep -rqs -e '^Types:.*deb-src' -e '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  local entries
  entries=$(
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] && sed -e 's/^Types:.*$/Types: deb-src/' "$file" && echo
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$file" ] || continue
      # One-line entries become deb822 stanzas: deb [options] URI suite components...
      sed -n -e 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) \([^ ]*\) \(.*\)$/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4\n/p' "$file"
    done
  )
  if [ -z "$entries" ]; then
    echo "no apt source to derive a deb-src entry from" >&2
    exit 1
  fi
  printf '%s\n' "$entries" | $sudo tee "$list" >/dev/null
  $sudo apt-get update -q
}

if [ ! -f "$jpeg_prefix/lib/libjpeg.a" ]; then
  add_source_entries
  work="$deps/libjpeg-turbo-source"
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && apt-get source -q libjpeg-turbo)
  source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
  # The sources as Debian builds them, with its patches applied by apt-get source.
  cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$jpeg_prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
    >"$work/configure.log"
  cmake --build "$work/build" -j "$jobs"
  cmake --install "$work/build" >/dev/null
  rm -rf "$work"
fi

# http-parser from Debian's source, built as Debian builds its library: the one C file, not strict.
if [ ! -f "$http_parser_prefix/lib/libhttp_parser.a" ]; then
  add_source_entries
  work="$deps/http-parser-source"
  rm -rf "$work"
  mkdir -p "$work" "$http_parser_prefix/include" "$http_parser_prefix/lib"
  (cd "$work" && apt-get source -q http-parser)
  source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'http-parser-*' | head -n 1)
  x86_64-w64-mingw32-gcc-posix -O2 -DHTTP_PARSER_STRICT=0 -c "$source_dir/http_parser.c" \
    -o "$work/http_parser.o"
  x86_64-w64-mingw32-ar rcs "$http_parser_prefix/lib/libhttp_parser.a" "$work/http_parser.o"
  cp "$source_dir/http_parser.h" "$http_parser_prefix/include/"
  rm -rf "$work"
fi

if [ ! -f "$gtest_prefix/lib/libgtest.a" ]; then
  work="$deps/googletest-build"
  rm -rf "$work"
  cmake -S /usr/src/googletest -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=ON \
    -DCMAKE_EXE_LINKER_FLAGS=-static >"$deps/googletest-configure.log"
  cmake --build "$work" -j "$jobs"
  cmake --install "$work" >/dev/null
  rm -rf "$work"
fi

# CLI11 is headers only. Its headers are copied into a prefix of their own: the cross build must
# not search /usr/include, where the Linux C library's headers would shadow MinGW's.
if [ ! -f "$cli11_prefix/include/CLI/CLI.hpp" ]; then
  mkdir -p "$cli11_prefix/include"
  cp -r /usr/include/CLI "$cli11_prefix/include/"
fi
