#!/usr/bin/env bash
# Builds the game for the web and its tests (scripts/build-web.sh) and runs the whole suite under
# node; then, given the Linux build, plays the cross-platform table (tests/cross_platform.sh) with
# the web's game under node beside Linux's, and the page game in Debian's chromium against the
# Linux game (tests/web/run.sh); then makes the web zip, unpacks it and checks that it holds the
# build's page, and tells the download's sizes.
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
  tests/cross_platform.sh linux "$linux_build/driftmark" -- web "${node[@]}" "$build_dir/driftmark.js"
  echo "== The page game in chromium"
  scripts/deps.sh web-browser
  tests/web/run.sh "$build_dir/web" "$linux_build/driftmark"
fi
echo "== The zip, as a web host serves it"
version=$(sed -n 's/^project(driftmark VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=driftmark-$version-web
cmake --build "$build_dir" --target package >/dev/null
zip_path=$(cd "$build_dir" && pwd)/$name.zip
[[ -f $zip_path ]] || { echo "no $name.zip in $build_dir" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/driftmark-web.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip_path")
for f in index.html page.js page.css touch.js menu.js watch.js watch.css driftmark.js \
  driftmark.wasm driftmark.data LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  [[ -s $work/$name/$f ]] || { echo "$name.zip holds no $name/$f" >&2; exit 1; }
  # The same bytes as the build's page.
  [[ ! -f $build_dir/web/$f ]] || cmp -s "$work/$name/$f" "$build_dir/web/$f" ||
    { echo "$name.zip: $f is not the build's" >&2; exit 1; }
done
# What a player downloads, as it is and as a web host that compresses sends it.
for f in driftmark.wasm driftmark.js driftmark.data; do
  echo "$f: $(stat -c %s "$work/$name/$f") bytes, $(gzip -9 -c "$work/$name/$f" | wc -c) gzipped"
done
echo "== The web part took $((SECONDS - start)) s"
