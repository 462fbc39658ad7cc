#!/usr/bin/env bash
# Builds the game for the web (WebAssembly, with Debian's emscripten) and its tests into BUILD_DIR
# (default build-web), installing what is missing like scripts/deps.sh: the page game in web/
# (the page, driftmark.js, .wasm and .data), the game's command line for node (driftmark.js) and
# the suite, run under node.
#
# Debian packages SDL2, SDL2_mixer, GoogleTest, double-conversion and zlib for Linux only, and
# emscripten's own SDL "ports" are downloaded when asked for, so they are built for WebAssembly
# from Debian's own source packages, at the versions the Linux build uses, into a prefix outside
# the checkout, named by those versions, the toolchain and the recipe below. The header-only
# libraries are copied into the prefix from Debian's headers. emscripten itself uses the system
# libraries Debian ships prebuilt with it, a frozen cache that it never writes to: any attempt to
# fetch or build a port or a library there fails the build.
#
#   DRIFTMARK_WEB_CACHE  where the prefixes live (default /var/cache/driftmark-web as root, else
#                        ~/.cache/driftmark-web)
#   DRIFTMARK_JOBS       parallel jobs (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${1:-build-web}
jobs=${DRIFTMARK_JOBS:-$(nproc)}
toolchain=$root/cmake/emscripten.cmake

scripts/deps.sh web
# shellcheck source=scripts/debian-sources.sh
source scripts/debian-sources.sh
# emscripten's tools run on Debian's python, not on one found earlier on PATH (a version
# manager's shim costs a tree of processes at each of the thousands of calls); its node scripts
# find Debian's acorn when node is not Debian's.
export EMSDK_PYTHON=/usr/bin/python3
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if [[ $(em-config FROZEN_CACHE) != True ]]; then
  echo "build-web: emscripten's cache is not frozen: it could fetch ports or build libraries" >&2
  exit 1
fi

cache=$(dependency_cache driftmark-web "${DRIFTMARK_WEB_CACHE:-}")

# How each dependency is built: static libraries (WebAssembly has no shared ones here). SDL2 with
# its CMake build, which makes the same configuration as its configure script in less than half
# the time (each of its 320 checks compiles and links a program with emcc). SDL2_mixer: WAV,
# and Ogg Vorbis through the stb_vorbis its source holds (the page's music). GoogleTest: with
# exceptions, as the game.
#
# SDL2 without what the page never uses, which would still be linked in (reached through SDL's
# tables of drivers and blitters) and downloaded: OpenGL and its WebGL library (the page draws
# with SDL's software renderer), the offscreen video driver, HIDAPI (a browser has no USB) and the
# C library's iconv with its East Asian character tables (SDL's own converts the UTF-8, -16 and
# -32 it needs), YUV textures, RLE (never chosen for textures with alpha, as all of the game's
# are) and the blitters of palettized surfaces. The blitters the game's formats take are kept.
sdl2_flags=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
  -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_OFFSCREEN=OFF -DSDL_HIDAPI=OFF -DSDL_SYSTEM_ICONV=OFF
  "-DCMAKE_C_FLAGS=-DSDL_HAVE_YUV=0 -DSDL_HAVE_RLE=0 -DSDL_HAVE_BLIT_0=0 -DSDL_HAVE_BLIT_1=0")
mixer_flags=(-DBUILD_SHARED_LIBS=OFF "${mixer_wav_and_vorbis[@]}")
gtest_flags=(-DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_CXX_FLAGS=-fexceptions)
dconv_flags=(-DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF)
common_flags=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
# zlib (the run codes' deflate), static, made by its own configure under emconfigure and emmake.
sources_of+=(zlib1g-dev)
zlib_wrapper=em

manifest=$(dependency_manifest "$toolchain" emscripten binaryen clang-14 lld-14)
prefix=$(dependency_prefix "$cache" "$manifest")
ensure_dependencies "$prefix" "$manifest" "$toolchain" "the web" DRIFTMARK_WEB_PREFIX emcmake cmake
forget_other_prefix "$build_dir" DRIFTMARK_WEB_PREFIX "$prefix"

emcmake cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DDRIFTMARK_WEB_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DDRIFTMARK_WERROR=ON \
  -DDRIFTMARK_BENCH=OFF -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build "$build_dir" -j"$jobs"

# The machine's own headers must not have reached the WebAssembly build.
if grep -Eq -- '(-I|-isystem )/usr/(local/)?include([/ "]|$)' "$build_dir/compile_commands.json"; then
  echo "build-web: the Linux include directory reached the web build" >&2
  exit 1
fi
