#!/usr/bin/env bash
# The game in a real window on a virtual X display with a window manager (openbox): it starts at
# twice the room's size, takes keys pressed into it (XTest, through xdotool), fills the whole
# screen on J (bound to it in a settings file) and goes back to the size it had on P, and quits
# on Escape with status 0.
# Without a window manager SDL's full screen leaves the X window as it is, so only a manager shows
# whether the switch really happened. Without xdotool the same keys come from an input script and
# only the trace is checked. Exit 77 (skipped) when no X server or no openbox can be started here.
# Words after EXE start it (wine64 for the Windows build).
#
# The game plays a copy of its data whose room has no lines: a touch would freeze the game for a
# second, in which a key pressed is lost, so with the lines in the room a press could be lost
# whenever the game was slow to start. Every key is pressed once.
set -u
exe=$1
shift
launch=("$@" "$exe")
source "$(dirname "$0")/xvfb.sh"
wm_pid=""
game_pid=""
stop_at_exit=(game_pid wm_pid)
command -v openbox >/dev/null || skip "no openbox"
command -v xprop >/dev/null || skip "no xprop (x11-utils)"
screen_w=1600
screen_h=900
start_xvfb ${screen_w}x$screen_h "$work"
export SDL_AUDIODRIVER=dummy
# The player's settings and best times of this test alone.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

# The window manager is up when it has named its check window on the root window.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm_pid" 2>/dev/null || break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  { sed 's/^/  openbox: /' "$work/openbox.log"; skip "openbox did not start"; }

# The size of the game's window (its inside, without the manager's frame), "WIDTHxHEIGHT".
window_size() {
  xdotool getwindowgeometry --shell "$wid" 2>/dev/null |
    awk -F= '$1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { h = $2 } END { print w "x" h }'
}
# Waits up to five seconds (six under Wine) for the window to take the size $1; the manager and
# the game answer a switch in their own time. Returns 1 if it does not.
wait_for_size() {
  local tries=50
  [[ ${#launch[@]} -gt 1 ]] && tries=60
  for _ in $(seq $tries); do
    size=$(window_size)
    [[ $size == "$1" ]] && return 0
    sleep 0.1
  done
  return 1
}
expect_size() {
  wait_for_size "$1" || window_failed "$2: the window is $size, not $1"
}
# Presses P (or the key $3) once; the window must then take the size $1.
press_p_for() {
  xdotool key "${3:-p}"
  expect_size "$1" "$2"
}
# Escape, and up to five seconds for the game to end.
quit_game() {
  xdotool key Escape
  for _ in $(seq 50); do
    kill -0 "$game_pid" 2>/dev/null || return 0
    sleep 0.1
  done
}
# A failure while the window is up: the game is asked to quit, so that its trace shows which
# keys it had seen (a key lost on the way, or a switch the game made and the window did not).
window_failed() {
  xdotool keyup d 2>/dev/null
  quit_game
  if [[ -s $work/trace.jsonl ]]; then
    echo "  the game saw: $(wc -l <"$work/trace.jsonl") frames, full screen" \
      "$(grep -o '"fullscreen":[a-z]*' "$work/trace.jsonl" | uniq | cut -d: -f2 | tr '\n' ' ')," \
      "player x $(grep -o '"object":"obj_player","x":[-0-9.e]*' "$work/trace.jsonl" |
        sed 's/.*://' | sort -g | sed -n '1p;$p' | tr '\n' ' ')" >&2
  fi
  fail "$@"
}

# The data beside the game, its room without the lines (the layer that holds them emptied), in a
# place of the test's own; by its Windows name (Z: is Wine's drive for /) when Wine runs the game.
data_dir=$(dirname "$exe")/data
[[ -f $data_dir/game.json ]] || fail "no data directory beside $exe"
cp -r "$data_dir" "$work/data"
awk '
  /"name": "Instances_1"/ { in_layer = 1 }
  in_layer && /"instances": \[/ { sub(/\[.*/, "[]"); print; skipping = 1; in_layer = 0; next }
  skipping && /^ *\]/ { skipping = 0; next }
  !skipping { print }' "$data_dir/game.json" >"$work/data/game.json"
grep -q '"object": "obj_lines' "$work/data/game.json" && fail "the data copy still places lines"
data=$work/data
[[ ${#launch[@]} -gt 1 ]] && data="Z:$(tr / '\\' <<<"$data")"

# --frames only bounds a run whose keys went astray; Escape ends it long before.
limit=1800
if command -v xdotool >/dev/null; then
  # The settings file binds J to the full-screen switch, for the first switch below.
  printf '[keys]\nJ = "fullscreen"\n' >"$work/settings.toml"
  "${launch[@]}" --data "$data" --trace "$work/trace.jsonl" --frames $limit \
    --settings "$work/settings.toml" 2>"$work/game.err" &
  game_pid=$!
  # Asked again until it answers: a window that goes away while xdotool looks at it (Wine makes
  # and drops windows of its own as a program starts) ends xdotool with BadWindow.
  wid=""
  for _ in $(seq 150); do
    wid=$(xdotool search --name '^Driftmark( - |$)' 2>/dev/null | head -n 1)
    [[ -n $wid ]] && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.2
  done
  [[ -n $wid ]] || fail "no window titled Driftmark"
  # The keys are in the title while the first run lasts, as bound (J switches full screen too).
  # The window found above may be the game's before it names them, or one that Wine makes and
  # drops while the program starts (its name then reads as empty), so the window is looked for
  # again by the keys' title itself.
  keys_title="Driftmark - arrows/WASD move, Space focus, R restart, P/J full screen, Esc quit"
  keys_wid=""
  for _ in $(seq 100); do
    keys_wid=$(xdotool search --name "^$keys_title\$" 2>/dev/null | head -n 1)
    [[ -n $keys_wid ]] && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  title=$(xdotool getwindowname "$wid" 2>/dev/null)
  [[ -n $keys_wid ]] || window_failed "the title at the start is '$title'"
  wid=$keys_wid
  # The manager gives the window the focus; keys sent before the game has started up are lost
  # on a loaded machine, so the first check is the window's size, then the sign of the game's
  # first frame.
  timeout 10 xdotool windowactivate --sync "$wid" 2>/dev/null ||
    timeout 10 xdotool windowfocus --sync "$wid"
  windowed=1280x720
  expect_size $windowed "at the start (twice the room, which the screen has room for)"
  # The game writes its trace's first line at once, under the trace's temporary name, when its
  # first frame has run: from then on it reads the keys.
  first_frame=""
  for _ in $(seq 100); do
    for part in "$work"/trace.jsonl.part-*; do
      [[ -s $part ]] && first_frame=1
    done
    [[ -n $first_frame ]] && break
    sleep 0.1
  done
  [[ -n $first_frame ]] || window_failed "no trace line, the sign of the first frame, within 10 s"
  # D moves the player right.
  xdotool keydown d
  sleep 0.5
  xdotool keyup d
  press_p_for ${screen_w}x$screen_h "after J, bound to full screen" j
  press_p_for "$windowed" "after a second P"
  press_p_for ${screen_w}x$screen_h "after a third P"
  quit_game
else
  [[ ${DRIFTMARK_REQUIRE_WINDOW:-0} == 1 ]] && fail "no xdotool to press keys into the window"
  printf '1 down Space\n10 down D\n40 up D\n50 tap P\n80 tap P\n110 tap P\n140 tap Escape\n' \
    >"$work/keys.txt"
  "${launch[@]}" --data "$data" --input "$work/keys.txt" --trace "$work/trace.jsonl" --frames $limit \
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
grep -q '"object":"obj_lines' "$trace" && fail "the room held lines"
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
echo "ok: $frames frames, player x $start_x to $max_x, $switches${windowed:+, window $windowed and ${screen_w}x$screen_h}"
