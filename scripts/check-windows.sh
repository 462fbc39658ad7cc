#!/usr/bin/env bash
# Cross-builds the Windows game and its tests (scripts/build-windows.sh) and runs the whole suite
# under Wine, in a Wine prefix of its own made first. The window test runs last and alone, under
# Xvfb with a window manager: a window opened while other programs start in the same prefix may
# never appear.
#
#   scripts/check-windows.sh [BUILD_DIR]     (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-windows}
jobs=${DRIFTMARK_JOBS:-$(nproc)}

scripts/deps.sh windows-test
scripts/build-windows.sh "$build_dir"

wine=$(command -v wine64 || command -v /usr/lib/wine/wine64 || command -v wine)
wineserver=$(command -v wineserver || command -v /usr/lib/wine/wineserver)
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/driftmark-wine.XXXXXX")
export WINEPREFIX
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
# No messages of Wine's own, no offers to install Mono or Gecko, and the DLLs the build copied
# beside driftmark.exe found by the tests too.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPATH="Z:$(cd "$build_dir" && pwd -P | tr / '\\')"
export WINEPATH
# One wineserver kept up for all the headless tests: started afresh for every program, Wine takes
# seconds where it otherwise takes a fraction of one. Its own processes start with the prefix, their
# output to nowhere: started by a test, they would hold the test's output pipe open.
"$wineserver" -p
"$wine" wineboot --init >/dev/null 2>&1
# A test whose SDL needs a hidden window of Wine's (pads, say) may, on a loaded machine, find Wine's
# desktop process too slow to answer ("Unable to create Helper Window"): such a test gets one more
# try, and the log still shows the first failure.
ctest --test-dir "$build_dir" --output-on-failure -j"$jobs" -E '^sdl_window_under_xvfb$' \
  --repeat until-pass:2
"$wineserver" -k
"$wineserver" -w

# The window, on a Wine started afresh with the display set.
ctest --test-dir "$build_dir" --output-on-failure -R '^sdl_window_under_xvfb$'
