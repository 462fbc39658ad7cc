#!/usr/bin/env bash
# Cross-builds the Windows game and its tests (scripts/build-windows.sh) and runs the whole suite
# under Wine, in a Wine prefix of its own made first; then, given the Linux build, plays the
# cross-platform table (tests/cross_platform.sh); then makes the zip and tries it as a player would
# have it: unpacked into a fresh Wine prefix, run headless, and opened in a window. The window tests
# run alone, under Xvfb with a window manager: a window opened while other programs start in the
# same prefix may never appear.
#
#   scripts/check-windows.sh [BUILD_DIR [LINUX_BUILD_DIR [WEB_BUILD_DIR]]]   (default build-windows)
#
# Given the web build too (scripts/build-web.sh), the table has its column beside Windows's.
set -euo pipefail
# Debian's Wine has no preloader, the program that keeps the addresses Windows programs expect
# free before anything else is mapped: with the addresses of a process drawn at random, about one
# start in a few thousand finds one taken and fails at once, saying only "failed to map the shared
# user data" (hidden by WINEDEBUG below). Every Wine process here, children too, starts with a
# fixed layout instead, where those addresses are always free.
if [[ ${DRIFTMARK_FIXED_LAYOUT:-} != 1 ]]; then
  export DRIFTMARK_FIXED_LAYOUT=1
  exec setarch "$(uname -m)" --addr-no-randomize "$0" "$@"
fi
cd "$(dirname "$0")/.."
build_dir=${1:-build-windows}
linux_build=${2:-}
web_build=${3:-}
jobs=${DRIFTMARK_JOBS:-$(nproc)}

scripts/deps.sh windows-test
# The window tests have what they need now: they may not skip.
export DRIFTMARK_REQUIRE_WINDOW=1
scripts/build-windows.sh "$build_dir"

wine=$(command -v wine64 || command -v /usr/lib/wine/wine64 || command -v wine)
wineserver=$(command -v wineserver || command -v /usr/lib/wine/wineserver)
work=$(mktemp -d "${TMPDIR:-/tmp}/driftmark-windows.XXXXXX")
export WINEPREFIX=$work/wine
mkdir -p "$WINEPREFIX"
stop_wine() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
}
trap 'stop_wine; rm -rf "$work"' EXIT
# No messages of Wine's own and no offers to install Mono or Gecko.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# One wineserver kept up for all the headless tests: started afresh for every program, Wine takes
# seconds where it otherwise takes a fraction of one. Its own processes start with the prefix, their
# output to nowhere: started by a test, they would hold the test's output pipe open. The tests find
# the DLLs the build copied beside driftmark.exe.
WINEPATH="Z:$(cd "$build_dir" && pwd -P | tr / '\\')"
export WINEPATH
"$wineserver" -p
"$wine" wineboot --init >/dev/null 2>&1
# A test whose SDL needs a hidden window of Wine's (pads, say) may, on a loaded machine, find Wine's
# desktop process too slow to answer: SDL then says "Unable to create Helper Window". A failed test
# whose log holds that message gets one more run; any other failure fails the suite at once, and
# the log still shows the first one.
wine_late="Unable to create Helper Window"
ctest_under_wine() {
  ctest --test-dir "$build_dir" --output-on-failure --timeout 300 "$@" && return 0
  local failed
  failed=$(awk -v late="$wine_late" '
    / Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); seen = 0 }
    index($0, late) { seen = 1 }
    /^Test Failed/ { print seen " " name }' "$build_dir/Testing/Temporary/LastTest.log")
  [[ -n $failed ]] && ! grep -q '^0 ' <<<"$failed" || return 1
  echo "== Wine's desktop process answered late; once more: $(cut -d' ' -f2- <<<"$failed" | paste -sd' ')"
  ctest --test-dir "$build_dir" --output-on-failure --timeout 300 --rerun-failed
}
ctest_under_wine -j"$jobs" -E '^sdl_(window|link)_under_xvfb$'

if [[ -n $linux_build ]]; then
  columns=(linux "$linux_build/driftmark" -- windows "$wine" "$build_dir/driftmark.exe")
  if [[ -n $web_build ]]; then
    columns+=(-- web node --no-experimental-fetch "$web_build/driftmark.js")
  fi
  echo "== The same runs on Linux, on Windows${web_build:+ and on the web}"
  tests/cross_platform.sh "${columns[@]}"
fi
stop_wine

# The windows, on a Wine started afresh with the display set (one more run on the same message).
ctest_under_wine -R '^sdl_(window|link)_under_xvfb$'
stop_wine
unset WINEPATH

echo "== The zip, as a player unpacks it"
version=$(sed -n 's/^project(driftmark VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=driftmark-$version-windows-x64.zip
cmake --build "$build_dir" --target package >/dev/null
zip_path=$(cd "$build_dir" && pwd)/$zip
[[ -f $zip_path ]] || { echo "no $zip in $build_dir" >&2; exit 1; }
export WINEPREFIX=$work/fresh
mkdir -p "$WINEPREFIX"
"$wineserver" -p
"$wine" wineboot --init >/dev/null 2>&1
game=$WINEPREFIX/drive_c/Games
mkdir -p "$game"
(cd "$game" && cmake -E tar xf "$zip_path")
dir=$game/driftmark-$version-windows-x64
for program in driftmark.exe driftmark.com; do
  [[ -f $dir/$program ]] || { echo "$zip holds no driftmark-$version-windows-x64/$program" >&2; exit 1; }
done
# The licence, the notices (SDL's with those of the works built into it) and the player's README;
# the programs without debug sections.
# The text files with Windows's line ends (CR LF) on every line.
for text in LICENSE README THIRD-PARTY-NOTICES; do
  [[ $(grep -c $'\r$' "$dir/$text.txt") -eq $(wc -l <"$dir/$text.txt") ]] ||
    { echo "$zip: $text.txt has lines not ended in CR LF" >&2; exit 1; }
done
tr -d '\r' <"$dir/LICENSE.txt" | cmp - LICENSE
grep -q "Version $version\." "$dir/README.txt" || { echo "$zip: no README.txt of $version" >&2; exit 1; }
notices=("Simple DirectMedia Layer" HIDAPI SunPro "Gareth McCaughan" "Apache License" toml++)
# And every static library the programs link from the dependencies' prefix (GoogleTest's are the
# tests' alone).
prefix=$(sed -n 's/^DRIFTMARK_MINGW_PREFIX:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
for lib in "$prefix"/lib/lib*.a; do
  name=$(basename "$lib" .a)
  name=${name#lib}
  [[ $name == *.dll || $name == gtest* ]] || notices+=("$name")
done
for notice in "${notices[@]}"; do
  grep -q -- "$notice" "$dir/THIRD-PARTY-NOTICES.txt" ||
    { echo "$zip: THIRD-PARTY-NOTICES.txt lacks $notice" >&2; exit 1; }
done
x86_64-w64-mingw32-objdump -h "$dir"/*.exe "$dir"/*.com "$dir"/*.dll >"$work/sections.txt"
if grep -q '\.debug_' "$work/sections.txt"; then
  echo "$zip: a program with debug sections" >&2
  exit 1
fi
# Nothing but Windows itself and the two SDL DLLs beside the programs.
system=$(ls "$WINEPREFIX/drive_c/windows/system32" | tr '[:upper:]' '[:lower:]')
[[ $system == *kernel32.dll* ]] || { echo "the fresh Wine prefix was not made" >&2; exit 1; }
for f in "$dir"/*.exe "$dir"/*.com "$dir"/*.dll; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
    if [[ ! -f $dir/$dll && $'\n'$system$'\n' != *$'\n'$lower$'\n'* ]]; then
      echo "$(basename "$f") needs $dll, which neither Windows nor the zip has" >&2
      exit 1
    fi
  done
done
# Run from its own folder, by its Windows path: it finds its data and DLLs and plays the same
# frames as the build it came from.
"$wine" 'C:\Games\driftmark-'"$version"'-windows-x64\driftmark.exe' --headless --frames 300 \
  --seed 5 --trace - >"$work/zip.trace"
"$wine" "$build_dir/driftmark.exe" --headless --frames 300 --seed 5 --trace - >"$work/build.trace"
[[ $(wc -l <"$work/zip.trace") -eq 300 ]] || { echo "the unpacked game did not play" >&2; exit 1; }
cmp "$work/zip.trace" "$work/build.trace"
"$wine" "$dir/driftmark.exe" --version
# With sound: SDL2_mixer.dll, which the game opens when it opens sound (no program's imports name
# it), is found beside it (SDL's dummy display, its disk audio, a few frames).
[[ -f $dir/SDL2_mixer.dll ]] || { echo "$zip holds no SDL2_mixer.dll" >&2; exit 1; }
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='C:\Games\audio.raw' \
  "$wine" "$dir/driftmark.com" --frames 30 --no-settings --no-save 2>"$work/sound.err"
if grep -q 'no sound' "$work/sound.err" || [[ ! -s $game/audio.raw ]]; then
  cat "$work/sound.err" >&2
  echo "the unpacked game opened no sound" >&2
  exit 1
fi
[[ $("$wine" "$dir/driftmark.com" --version) == "driftmark $version" ]] ||
  { echo "the unpacked driftmark.com does not tell its version" >&2; exit 1; }
stop_wine
# And in a window, under Xvfb and openbox (one more run on the same message, as above).
if ! tests/test_sdl_window.sh "$dir/driftmark.exe" "$wine" 2>&1 | tee "$work/window.log"; then
  grep -q "$wine_late" "$work/window.log" || exit 1
  stop_wine
  echo "== Wine's desktop process answered late; the window once more"
  tests/test_sdl_window.sh "$dir/driftmark.exe" "$wine"
fi
