#!/usr/bin/env bash
# Makes the README's picture, docs/screenshot.png: the shipped room after 130 frames of seed 7,
# headless, the figure moved right, then up, then held in focus from frame 90. With --check it
# makes the picture into a file of its own and fails when docs/screenshot.png differs from it
# (the test screenshot_is_current), so a change to what the game draws shows up as a picture to
# make again.
#
#   docs/make_screenshot.sh GAME [LAUNCHER...]            (writes docs/screenshot.png)
#   docs/make_screenshot.sh --check GAME [LAUNCHER...]    (LAUNCHER: wine64, say)
set -euo pipefail
docs=$(cd "$(dirname "$0")" && pwd)
check=0
if [[ ${1-} == --check ]]; then check=1; shift; fi
[[ $# -ge 1 ]] || { sed -n 's/^#   //p' "$0" >&2; exit 2; }
game=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' '1 down D' '40 up D' '41 down W' '70 up W' '90 down Space' >"$work/keys.txt"
out=$docs/screenshot.png
[[ $check -eq 0 ]] || out=$work/screenshot.png
"$@" "$game" --headless --seed 7 --input "$work/keys.txt" --frames 130 --screenshot "$out"
if [[ $check -eq 1 ]] && ! cmp -s "$out" "$docs/screenshot.png"; then
  echo "docs/screenshot.png is not what the game draws now: make it again with" \
    "docs/make_screenshot.sh GAME, and look at the README's words about it" >&2
  exit 1
fi
