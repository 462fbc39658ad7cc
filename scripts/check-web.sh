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

# The zip, as game hosts take one: index.html at its root, at most 1,000 files, no path over 240
# characters, and the build's page byte for byte.
echo "== The zip, as a web host serves it"
version=$(sed -n 's/^project(driftmark VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=driftmark-$version-web
cmake --build "$build_dir" --target package >/dev/null
zip_path=$(cd "$build_dir" && pwd)/$name.zip
[[ -f $zip_path ]] || { echo "no $name.zip in $build_dir" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/driftmark-web.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$zip_path" <<'PY'
import sys, zipfile
names = [i.filename for i in zipfile.ZipFile(sys.argv[1]).infolist() if not i.is_dir()]
problems = []
if "index.html" not in names:
    problems.append("no index.html at its root")
if len(names) > 1000:
    problems.append(f"{len(names)} files, over 1,000")
problems += [f"a path of {len(n)} characters: {n}" for n in names if len(n) > 240]
if problems:
    sys.exit(f"{sys.argv[1]}: " + "; ".join(problems))
print(f"{len(names)} files, the longest path {max(map(len, names))} characters")
PY
(cd "$work" && cmake -E tar xf "$zip_path")
for f in LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  [[ -s $work/$f ]] || { echo "$name.zip holds no $f" >&2; exit 1; }
done
for path in "$build_dir"/web/*; do
  f=${path##*/}
  cmp -s "$work/$f" "$path" || { echo "$name.zip: $f is not the build's" >&2; exit 1; }
done

node=(node --no-experimental-fetch)
if [[ -n $linux_build ]]; then
  echo "== The same runs on Linux and on the web"
  tests/cross_platform.sh linux "$linux_build/driftmark" -- web "${node[@]}" "$build_dir/driftmark.js"
  echo "== The page game in chromium"
  scripts/deps.sh web-browser
  tests/web/run.sh "$build_dir/web" "$linux_build/driftmark" "$work"
fi
# What a player downloads, as it is and as a web host that compresses sends it.
total=0 total_gz=0
for path in "$work"/*; do
  f=${path##*/}
  [[ $f == *.txt ]] && continue
  size=$(stat -c %s "$path") gz=$(gzip -9 -c "$path" | wc -c)
  total=$((total + size)) total_gz=$((total_gz + gz))
  echo "$f: $size bytes, $gz gzipped"
done
echo "the page in all: $total bytes, $total_gz gzipped"
echo "== The web part took $((SECONDS - start)) s"
