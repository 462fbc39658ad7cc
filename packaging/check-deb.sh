#!/usr/bin/env bash
# Makes the Debian package in BUILD_DIR (default build-package; a Release build of the game
# alone) and checks it: lintian, the AppStream metainfo and the desktop entry, and the game
# unpacked into a throwaway root, run headless there, finding its installed data and playing
# the same run as the build tree's game.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
scripts/deps.sh package

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDRIFTMARK_TESTS=OFF -DDRIFTMARK_BENCH=OFF \
  -DDRIFTMARK_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target package >"$build/package.log" 2>&1 ||
  { cat "$build/package.log" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/driftmark_${version}_amd64.deb
[[ -f $deb ]] || { echo "FAIL: no $deb" >&2; exit 1; }

# Any error or warning fails but the maintainer's placeholder address, which a release replaces
# with CPACK_PACKAGE_CONTACT; the info tags are printed. The README says why each one is left.
lint=0
tags=$(lintian --fail-on error,warning --display-info \
  --suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog "$deb" 2>&1) || lint=$?
grep -v '^running with root privileges' <<<"$tags" || true
[[ $lint -eq 0 ]] || { echo "FAIL: lintian" >&2; exit 1; }

# The game opens SDL2_mixer when it opens sound (not linked, so dpkg-shlibdeps does not see it):
# the package depends on the Debian package of that library all the same.
mixer_package=$(dpkg -S libSDL2_mixer-2.0.so.0 | sed -n '1s/:.*//p')
[[ -n $mixer_package ]] || { echo "FAIL: no Debian package holds libSDL2_mixer-2.0.so.0" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
[[ ", $depends," == *", $mixer_package"[[:space:],]* ]] ||
  { echo "FAIL: the package depends on $depends, not on $mixer_package" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
id=io.github.driftmark.Driftmark
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml"
desktop-file-validate "$root/usr/share/applications/$id.desktop"
for size in 16 24 32 48 64 128 256; do
  file "$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png" |
    grep -q "PNG image data, $size x $size," || { echo "FAIL: no $size px icon" >&2; exit 1; }
done
# The licence: named in the metainfo, given whole in the copyright file with the notices after it;
# and the player's README beside it.
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
grep -q '<project_license>MIT</project_license>' "$metainfo" &&
  grep -q '<metadata_license>MIT</metadata_license>' "$metainfo" ||
  { echo "FAIL: the metainfo names no MIT project and metadata licence" >&2; exit 1; }
doc=$root/usr/share/doc/driftmark
licence=$(cat LICENSE)
[[ $(cat "$doc/copyright") == *"under the MIT licence"*"$licence"*"Third-party works"* ]] ||
  { echo "FAIL: the copyright file does not hold LICENSE and the notices" >&2; exit 1; }
grep -q "Version $version\." "$doc/README.txt" ||
  { echo "FAIL: no README.txt of version $version in $doc" >&2; exit 1; }

# The installed game, from a directory with no data/ in it, against the build tree's own.
printf '1 down D\n40 up D\n41 down W\n70 up W\n90 down Space\n300 up Space\n' >"$root/keys.txt"
run=(--headless --seed 7 --input "$root/keys.txt" --frames 600)
(cd "$root" && usr/games/driftmark "${run[@]}" --trace installed.jsonl \
  --screenshot installed.png)
"$build/driftmark" "${run[@]}" --trace "$root/built.jsonl" --screenshot "$root/built.png"
cmp "$root/installed.jsonl" "$root/built.jsonl"
cmp "$root/installed.png" "$root/built.png"
installed_version=$("$root/usr/games/driftmark" --version)
[[ $installed_version == "driftmark $version" ]] ||
  { echo "FAIL: --version says '$installed_version', the package $version" >&2; exit 1; }
echo "ok: $deb ($(du -k "$deb" | cut -f1) kB): lintian, metainfo, desktop entry, icons, licence, README; the installed game plays the build's run"
