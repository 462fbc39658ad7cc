#!/usr/bin/env bash
# The game in a window on a virtual X display that goes wrong under it, by case: the X server
# goes away (a logout, a crash), also while the game is paused for want of the focus, and the
# window is resized to 32767 x 32767, the largest size X
# allows. Either way the game goes on or ends as a stop signal ends it: exit status 0, the
# recording, the trace and the screenshot whole under their names, and no temporary file left.
# Linux only (X11). Exit 77 (skipped) when no X server can be started here, unless
# DRIFTMARK_REQUIRE_WINDOW=1.
#
# The window is made that large and small again over and over before it is left large: a resize
# that lands between the game's look at the size and its present is what a software OpenGL
# driver (as under Xvfb) would draw and send at full size, and each round is one more chance.
set -u
exe=$1
source "$(dirname "$0")/xvfb.sh"
game_pid=""
other_pid=""
stop_at_exit=(game_pid other_pid)
stop_signal=KILL
# Every case runs: a failure is counted and the test goes on to the next.
failures=0
fail() {
  echo "FAIL: $*" >&2
  [[ -s $work/game.err ]] && sed 's/^/  game: /' "$work/game.err" >&2
  failures=$((failures + 1))
}
command -v xdotool >/dev/null || skip "no xdotool"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy

# Starts the game with its three outputs in $work/out; waits for its window.
start_game() {
  rm -rf "$work/out"
  mkdir -p "$work/out"
  "$exe" --no-save --seed 3 "$@" --record "$work/out/rec" --trace "$work/out/trace" \
    --screenshot "$work/out/shot.png" 2>"$work/game.err" &
  game_pid=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --name '^Driftmark' 2>/dev/null | head -1)
    [[ -n $window ]] && break
    sleep 0.1
  done
  [[ -n $window ]] || { sed 's/^/  Xvfb: /' "$work/xvfb.log" >&2; fail "no window appeared"; }
  sleep 0.5
}

# The game's exit status within 20 s, or 124 (then killed).
wait_game() {
  for _ in $(seq 200); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
      wait "$game_pid"
      status=$?
      game_pid=""
      return
    fi
    sleep 0.1
  done
  kill -9 "$game_pid"
  wait "$game_pid" 2>/dev/null
  game_pid=""
  status=124
}

check_outputs() {
  local what=$1
  [[ $status == 0 ]] || fail "$what: exit status $status"
  tail -1 "$work/out/rec" 2>/dev/null | grep -q '^# recorded [0-9]* frames$' ||
    fail "$what: the recording is not whole"
  [[ -s $work/out/trace && $(tail -c 1 "$work/out/trace" | od -An -c | tr -d ' ') == '\n' ]] ||
    fail "$what: the trace is not whole lines"
  [[ $(head -c 4 "$work/out/shot.png" 2>/dev/null | od -An -c | tr -d ' ') == '211PNG' ]] ||
    fail "$what: no screenshot"
  ls "$work/out" | grep -q '\.part-' && fail "$what: temporary files left: $(ls "$work/out")"
}

# The X server goes away under the game.
lose_display() {
  kill "$xvfb_pid"
  # Bounded: an X server that does not go at TERM is killed.
  for _ in $(seq 100); do
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}
start_xvfb 1280x720 "$work"
start_game --frames 100000000
lose_display
wait_game
check_outputs "the display lost"
[[ -s $work/game.err ]] && fail "the display lost: said something: $(head -c 300 "$work/game.err")"

# The same while the game waits for the focus, which a second window took.
start_xvfb 1280x720 "$work"
echo "pause_on_focus_loss = true" >"$work/pause.toml"
start_game --frames 100000000 --settings "$work/pause.toml"
"$exe" --no-save --no-settings --frames 100000000 2>/dev/null &
other_pid=$!
other=""
for _ in $(seq 100); do
  other=$(xdotool search --name '^Driftmark' 2>/dev/null | grep -vx "$window" | head -1)
  [[ -n $other ]] && break
  sleep 0.1
done
[[ -n $other ]] || fail "paused: no second window appeared"
xdotool windowfocus --sync "$other"
sleep 0.5
lose_display
wait_game
check_outputs "the display lost while paused"
kill -9 "$other_pid" 2>/dev/null
wait "$other_pid" 2>/dev/null
other_pid=""

# The window resized to the largest size X allows and back, then left so, while the game runs on
# to its end.
start_xvfb 1280x720 "$work"
start_game --frames 240
for _ in $(seq 10); do
  xdotool windowsize "$window" 32767 32767
  sleep 0.05
  xdotool windowsize "$window" 640 360
  sleep 0.05
done
xdotool windowsize "$window" 32767 32767
wait_game
check_outputs "a window of 32767 x 32767"
grep -q '^# recorded 240 frames$' "$work/out/rec" || fail "the resized game did not play to its end"

[[ $failures == 0 ]] && echo "ok: the display lost, also while paused, and a window of 32767 x 32767"
exit $((failures > 0))
