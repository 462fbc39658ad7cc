#!/usr/bin/env bash
# The game in a real window on a virtual X display: it starts, takes keys pressed into it (XTest,
# through xdotool), switches to full screen on P and back, and quits on Escape with status 0.
# Without xdotool the same keys come from an input script. Exit 77 (skipped) when no X server
# can be started here.
set -u
exe=$1
work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [[ -n $game_pid ]] && kill "$game_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/game.err ]] && sed 's/^/  game: /' "$work/game.err" >&2
  exit 1
}

command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
display=""
for n in $(seq 70 130); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
    display=$n
    break
  fi
done
[[ -n $display ]] || { echo "SKIP: no free display number"; exit 77; }
Xvfb ":$display" -screen 0 1600x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -e /tmp/.X11-unix/X$display ]] || { echo "SKIP: Xvfb did not start"; exit 77; }
export DISPLAY=":$display" SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

# --frames only bounds a run whose keys went astray; Escape ends it long before.
limit=1800
if command -v xdotool >/dev/null; then
  "$exe" --trace "$work/trace.jsonl" --frames $limit 2>"$work/game.err" &
  game_pid=$!
  wid=$(timeout 10 xdotool search --sync --name '^Driftmark$' | head -n 1)
  [[ -n $wid ]] || fail "no window titled Driftmark"
  # No window manager: the pointer goes over the window and the focus to it.
  xdotool mousemove --window "$wid" 50 50
  xdotool windowfocus --sync "$wid"
  # A loaded machine may still be starting the game up when the window appears; keys sent before
  # the window has taken the focus are lost.
  sleep 1.5
  # Focus (Space) for the whole test keeps the player off the lines: a touch would freeze the
  # game for a second, and presses in one frame count once.
  xdotool keydown space
  xdotool keydown d
  sleep 0.5
  xdotool keyup d
  xdotool key p
  sleep 0.5
  xdotool key p
  sleep 0.5
  xdotool key p
  sleep 0.5
  xdotool keyup space
  # Escape again if a press was lost to a busy machine (the game may also be in its one-second
  # freeze, which takes the key in the frame after it).
  for _ in $(seq 5); do
    xdotool key Escape
    for _ in $(seq 20); do
      kill -0 "$game_pid" 2>/dev/null || break 2
      sleep 0.1
    done
  done
else
  printf '1 down Space\n10 down D\n40 up D\n50 tap P\n80 tap P\n110 tap P\n140 tap Escape\n' \
    >"$work/keys.txt"
  "$exe" --input "$work/keys.txt" --trace "$work/trace.jsonl" --frames $limit \
    2>"$work/game.err" &
  game_pid=$!
fi
for _ in $(seq 150); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$game_pid" 2>/dev/null && fail "the game did not quit on Escape"
wait "$game_pid"
rc=$?
game_pid=""
[[ $rc -eq 0 ]] || fail "exit status $rc"

trace=$work/trace.jsonl
frames=$(wc -l <"$trace")
[[ $frames -gt 0 && $frames -lt $limit ]] || fail "$frames frames: it was not Escape that ended it"
tail -n 1 "$trace" | grep -q '"change":"end"' || fail "the last frame did not end the game"
# D moved the player right of where the room places it.
start_x=$(grep -o '"object":"obj_player","x":[-0-9.e]*' "$trace" | head -n 1 | sed 's/.*://')
max_x=$(grep -o '"object":"obj_player","x":[-0-9.e]*' "$trace" | sed 's/.*://' | sort -g | tail -n 1)
awk -v a="$max_x" -v b="$start_x" 'BEGIN { exit !(a > b) }' ||
  fail "the player never moved right ($start_x to $max_x)"
# P: full screen on, off and on again, each from the frame after the press.
switches=$(grep -o '"fullscreen":[a-z]*' "$trace" | uniq | tr '\n' ' ')
[[ $switches == '"fullscreen":false "fullscreen":true "fullscreen":false "fullscreen":true ' ]] ||
  fail "full-screen sequence: $switches"
echo "ok: $frames frames, player x $start_x to $max_x, $switches"
