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

if [[ $(id -u) -eq 0 ]]; then
  cache=${DRIFTMARK_MINGW_CACHE:-/var/cache/driftmark-mingw}
else
  cache=${DRIFTMARK_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/driftmark-mingw}
fi
mkdir -p "$cache"

# The Debian package whose source each dependency is built from: the same release as on Linux.
sources_of=(libsdl2-dev libsdl2-mixer-dev libgtest-dev libdouble-conversion-dev)
headers_from=(nlohmann-json3-dev libcli11-dev libstb-dev libtomlplusplus-dev)

# How each dependency is built. SDL2_mixer: WAV only, the one format of the game's sounds. The
# DLLs take libgcc in, so that nothing but Windows itself is needed beside them.
sdl2_flags=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON)
mixer_flags=(-DBUILD_SHARED_LIBS=ON -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVPACK=OFF
  -DSDL2MIXER_WAVE=ON)
gtest_flags=(-DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON)
dconv_flags=(-DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF)
common_flags=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SHARED_LINKER_FLAGS=-static-libgcc)

manifest=$(
  for p in "${sources_of[@]}"; do echo "source $(source_of "$p")"; done
  for p in "${headers_from[@]}"; do echo "headers $p $(dpkg-query -W -f='${Version}' "$p")"; done
  echo "toolchain $(dpkg-query -W -f='${Version} ' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)"
  echo "recipe ${common_flags[*]} | ${sdl2_flags[*]} | ${mixer_flags[*]} | ${gtest_flags[*]} |" \
    "${dconv_flags[*]}"
  sha256sum <"$toolchain" | sed 's/^/toolchain-file /'
)
key=$(sha256sum <<<"$manifest" | cut -c1-16)
prefix=$cache/$key

build_dependencies() {
  local work=$cache/work-$key
  rm -rf "$work" "$prefix"
  fetch_sources "$work" "${sources_of[@]}"

  copy_headers "$prefix"

  local flags=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DDRIFTMARK_MINGW_PREFIX="$prefix"
    -DCMAKE_INSTALL_PREFIX="$prefix" "${common_flags[@]}")
  build_source "$work" libsdl2-dev "Windows" cmake "${flags[@]}" "${sdl2_flags[@]}"
  build_source "$work" libsdl2-mixer-dev "Windows" cmake "${flags[@]}" "${mixer_flags[@]}"
  build_source "$work" libgtest-dev "Windows" cmake "${flags[@]}" "${gtest_flags[@]}"
  build_source "$work" libdouble-conversion-dev "Windows" cmake "${flags[@]}" "${dconv_flags[@]}"

  echo "$manifest" >"$prefix/manifest.txt"
  rm -rf "$work"
}

# One builder at a time per cache; a prefix is whole once its manifest is written.
exec 9>"$cache/.lock"
flock 9
if [[ ! -f $prefix/manifest.txt ]]; then
  start=$SECONDS
  build_dependencies
  echo "Windows dependencies built in $((SECONDS - start)) s: $prefix"
fi
flock -u 9

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DDRIFTMARK_MINGW_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRIFTMARK_WERROR=ON \
  -DDRIFTMARK_BENCH=OFF -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build "$build_dir" -j"$jobs"

# The machine's own headers must not have reached the cross compiler.
if grep -Eq -- '(-I|-isystem )/usr/(local/)?include([/ "]|$)' "$build_dir/compile_commands.json"; then
  echo "build-windows: the Linux include directory reached the Windows build" >&2
  exit 1
fi
