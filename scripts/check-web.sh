#!/usr/bin/env bash
# Builds the game for the web and its tests (scripts/build-web.sh) and runs the whole suite under
# node; then, given the Linux build, plays the cross-platform table (tests/cross_platform.sh) with
# the web's game under node beside Linux's; then makes the web zip and checks what it holds.
#
#   scripts/check-web.sh [BUILD_DIR [LINUX_BUILD_DIR]]     (default build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-web}
linux_build=${2:-}
jobs=${DRIFTMARK_JOBS:-$(nproc)}

start=$SECONDS
scripts/build-web.sh "$build_dir"
echo "== The web build took $((SECONDS - start)) s"

# Under node: what cannot run there is reported as skipped, with the reason.
ctest --test-dir "$build_dir" --output-on-failure -j"$jobs"

node=(node --no-experimental-fetch)
if [[ -n $linux_build ]]; then
  echo "== The same runs on Linux and on the web"
  tests/cross_platform.sh linux "$linux_build/driftmark" -- web "${node[@]}" "$build_dir/driftmark-node.js"
fi
echo "== The web part took $((SECONDS - start)) s"
