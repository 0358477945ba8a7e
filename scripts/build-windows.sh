#!/usr/bin/env bash
# Cross-builds Brandle for 64-bit Windows on Debian with MinGW-w64: Brandle.clap,
# Brandle.vst3, Brandle.exe (the app) and brandle-render.exe, self-contained,
# and the Windows tests, which run under Wine (scripts/test-windows.sh).
#
# libpng, libjpeg-turbo and libebur128 have no MinGW packages: their Debian
# source packages are fetched at build time through an apt source list of our
# own, derived from the machine's Debian entry (its apt configuration is left
# as it was), and built as static libraries into the build folder, as is
# GoogleTest from libgtest-dev's sources. Nothing of theirs enters the repository.
#
# Extra arguments go to the configuration of Brandle itself.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

windows_dir="${BRANDLE_WINDOWS_BUILD_DIR:-$repo_root/build-windows}"
deps="$windows_dir/deps"
prefix="$deps/prefix"
toolchain="$repo_root/cmake/mingw-w64-x86_64.cmake"
source_packages=(libpng1.6 libjpeg-turbo libebur128)

fetch_debian_sources() {
  local apt_dir="$deps/apt"
  [ -f "$deps/src/.fetched" ] && return
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$deps/src"
  python3 "$repo_root/scripts/windows/debian-source-entry.py" >"$apt_dir/sources.list.d/debian-src.sources"
  local options=(-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$apt_dir/sources.list.d"
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1)
  apt-get "${options[@]}" update -qq
  local package
  for package in "${source_packages[@]}"; do
    (cd "$deps/src" && apt-get "${options[@]}" source --download-only -qq "$package") || true
    unpack_source "$package"
  done
  touch "$deps/src/.fetched"
}

# The whole source package where the archive serves it; where it lacks the
# Debian part (seen for libebur128), the upstream tarball it does serve.
unpack_source() {
  local dsc upstream
  dsc="$(ls "$deps/src/$1"_*.dsc)"
  (cd "$deps/src" && dpkg-source --no-check -x "$dsc" >/dev/null 2>&1) && return
  upstream="$(ls "$deps/src/$1"_*.orig.tar.*)"
  echo "build-windows: $1 unpacked from its upstream tarball alone"
  rm -rf "$deps/src/$1"-[0-9]*/
  mkdir -p "$deps/src/$1-upstream" && tar -xf "$upstream" -C "$deps/src/$1-upstream" --strip-components=1
}

source_of() { ls -d "$deps/src/$1"-[0-9]*/ "$deps/src/$1-upstream" 2>/dev/null | head -n 1; }

# build_dependency NAME SOURCE-DIR [CMAKE-OPTIONS...]: a static Windows build, installed into the prefix.
build_dependency() {
  local name="$1" source="$2"
  shift 2
  [ -f "$deps/build/$name/.installed" ] && return
  cmake -S "$source" -B "$deps/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$deps/build/$name" --parallel "$jobs" >/dev/null
  cmake --install "$deps/build/$name" >/dev/null
  touch "$deps/build/$name/.installed"
}

# xsimd and CLI11 are headers only: the host's headers serve, through copies of
# their package files that point into the prefix rather than at /usr/include.
provide_header_libraries() {
  local xsimd_config=/usr/lib/x86_64-linux-gnu/cmake/xsimd
  mkdir -p "$prefix/include" "$prefix$xsimd_config" "$prefix/share/cmake/CLI11"
  mkdir -p "$prefix/usr/include" && ln -sfn /usr/include/xsimd "$prefix/usr/include/xsimd"
  ln -sfn /usr/include/CLI "$prefix/include/CLI"
  cp "$xsimd_config"/*.cmake "$prefix$xsimd_config/"
  cp /usr/share/cmake/CLI11/*.cmake "$prefix/share/cmake/CLI11/"
}

bash "$repo_root/scripts/setup.sh"
fetch_debian_sources
build_dependency libpng "$(source_of libpng1.6)" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
build_dependency libjpeg-turbo "$(source_of libjpeg-turbo)" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# The framework reads JPEGs with the library's internals, as Debian's package
# installs them, and inside a namespace of its own after <windows.h>, where it
# needs the library's `boolean` declared there too (the same unsigned char).
cp "$(source_of libjpeg-turbo)/jpegint.h" "$prefix/include/"
sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* declared in the including namespace too */|' "$prefix/include/jconfig.h"
build_dependency libebur128 "$(source_of libebur128)" -DENABLE_TESTS=OFF
build_dependency googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF
provide_header_libraries

cmake -S "$repo_root" -B "$windows_dir/brandle" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DJUCE_DIR="$(echo /usr/lib/x86_64-linux-gnu/cmake/JUCE-*)" \
  -Dxsimd_DIR="$prefix/usr/lib/x86_64-linux-gnu/cmake/xsimd" -DCLI11_DIR="$prefix/share/cmake/CLI11" \
  -DBRANDLE_WARNINGS_AS_ERRORS=ON -DBRANDLE_BUILD_BENCHMARKS=OFF "$@"
cmake --build "$windows_dir/brandle" --parallel "$jobs"
