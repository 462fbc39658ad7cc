#!/usr/bin/env bash
# Cross-builds the Windows game and its tests (x86-64, mingw-w64) into BUILD_DIR (default
# build-windows), installing what is missing like scripts/deps.sh.
#
# Debian packages SDL2, SDL2_mixer, GoogleTest and double-conversion for Linux only, so they are
# built for Windows from Debian's own source packages, at the versions the Linux build uses, into a
# prefix outside the checkout. The prefix is named by those versions, the toolchain and the recipe below, so a second
# run (or another checkout) reuses it. The header-only libraries are copied into the prefix from
# Debian's headers: the cross compiler never sees the machine's /usr/include.
#
#   DRIFTMARK_MINGW_CACHE  where the prefixes live (default /var/cache/driftmark-mingw as root,
#                          else ~/.cache/driftmark-mingw)
#   DRIFTMARK_JOBS         parallel jobs (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${1:-build-windows}
jobs=${DRIFTMARK_JOBS:-$(nproc)}
toolchain=$root/cmake/mingw-w64-x86_64.cmake

scripts/deps.sh windows
# shellcheck source=scripts/debian-sources.sh
source scripts/debian-sources.sh

cache=$(dependency_cache driftmark-mingw "${DRIFTMARK_MINGW_CACHE:-}")

# How each dependency is built. SDL2_mixer: WAV, and Ogg Vorbis through the stb_vorbis its source
# holds (the game ships WAVs; Ogg Vorbis is the page's music, which the suite plays here too). The
# DLLs take libgcc in, so that nothing but Windows itself is needed beside them.
sdl2_flags=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON)
mixer_flags=(-DBUILD_SHARED_LIBS=ON "${mixer_wav_and_vorbis[@]}")
gtest_flags=(-DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON)
dconv_flags=(-DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF)
common_flags=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SHARED_LINKER_FLAGS=-static-libgcc)

manifest=$(dependency_manifest "$toolchain" g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)
prefix=$(dependency_prefix "$cache" "$manifest")
ensure_dependencies "$prefix" "$manifest" "$toolchain" Windows DRIFTMARK_MINGW_PREFIX cmake
forget_other_prefix "$build_dir" DRIFTMARK_MINGW_PREFIX "$prefix"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DDRIFTMARK_MINGW_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRIFTMARK_WERROR=ON \
  -DDRIFTMARK_BENCH=OFF -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build "$build_dir" -j"$jobs"

# The machine's own headers must not have reached the cross compiler.
if grep -Eq -- '(-I|-isystem )/usr/(local/)?include([/ "]|$)' "$build_dir/compile_commands.json"; then
  echo "build-windows: the Linux include directory reached the Windows build" >&2
  exit 1
fi
