#!/usr/bin/env bash
# A run's link played in a real window on a virtual X display, as a recording is: the game made
# headless with --share gives a link; --replay LINK in a window plays the same frames (the same
# trace) and ends with "Verified: ...". Exit 77 (skipped) when no X server can be started here.
# Words after EXE start it (wine64 for the Windows build).
set -u
exe=$1
shift
launch=("$@" "$exe")
source "$(dirname "$0")/xvfb.sh"
start_xvfb 1600x900 "$work"
export SDL_AUDIODRIVER=dummy
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

# A few seconds of play: moves, a restart, full screen on and off, Escape.
printf 'seed 11\n5 down D\n60 up D\n100 tap R\n120 tap P\n160 down W\n200 up W\n220 tap P\n300 tap Escape\n' \
  >"$work/keys.txt"
timeout 60 "${launch[@]}" --headless --input "$work/keys.txt" --trace "$work/made.jsonl" \
  --share - --share-page https://example.org/driftmark/index.html >"$work/link.txt" \
  2>"$work/game.err" || fail "the headless game failed"
link=$(tr -d '\r\n' <"$work/link.txt")
[[ $link == https://example.org/driftmark/index.html#run=1.* ]] || fail "no link: '$link'"

timeout 60 "${launch[@]}" --replay "$link" --trace "$work/played.jsonl" >"$work/verdict.txt" \
  2>"$work/game.err"
rc=$?
[[ $rc -eq 0 ]] || fail "exit status $rc"
verdict=$(tr -d '\r' <"$work/verdict.txt")
[[ $verdict == "Verified: best time "*", 300 frames" ]] || fail "the window said '$verdict'"
cmp -s "$work/made.jsonl" "$work/played.jsonl" || fail "the window played another run"
echo "ok: $verdict, in a window"
