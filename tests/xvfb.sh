# Sourced by the tests that play the game in a window on a virtual X display (Xvfb): their work
# folder, the way they fail and skip, and the start of the X server.

# The test's work folder ($work). When the script exits, the processes whose ids stand in the
# variables named in stop_at_exit (the game's, the window manager's) get stop_signal, in that
# order, then the X server ends and the folder goes: a test that fails half way leaves nothing
# running.
work=$(mktemp -d)
xvfb_pid=""
stop_at_exit=()
stop_signal=TERM
cleanup() {
  local name
  for name in "${stop_at_exit[@]}"; do
    [[ -n ${!name:-} ]] && kill -s "$stop_signal" "${!name}" 2>/dev/null
  done
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Ends the test as failed, with what the game wrote to $work/game.err.
fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/game.err ]] && sed 's/^/  game: /' "$work/game.err" >&2
  exit 1
}

# Exit 77 (skipped). Where the test is known to have what it needs (DRIFTMARK_REQUIRE_WINDOW=1,
# as ./check sets it after installing them, or in CI, CI=true), a skip would hide a broken window:
# it fails instead.
skip() {
  if [[ ${DRIFTMARK_REQUIRE_WINDOW:-0} == 1 || ${CI:-} == true ]]; then
    echo "FAIL: $*" >&2
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}

# start_xvfb WIDTHxHEIGHT DIR: an X server with one screen of that size, its output in DIR/xvfb.log;
# sets xvfb_pid and exports DISPLAY. Xvfb takes the first free display number itself and writes
# it to fd 3 when it is ready, so two of these tests started together never fight over one.
# Without -noreset the server starts over whenever its last client leaves, and drops a client
# that connects meanwhile: a look for the window (xdotool, xprop) that ends just as the game or
# the window manager connects cost it its display ("x11 not available") now and then.
start_xvfb() {
  local size=$1 dir=$2 display
  command -v Xvfb >/dev/null || skip "no Xvfb"
  rm -f "$dir/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$dir/display" \
    >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [[ -s $dir/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  display=$(tr -dc 0-9 <"$dir/display")
  [[ -n $display ]] || { sed 's/^/  Xvfb: /' "$dir/xvfb.log" >&2; skip "Xvfb did not start"; }
  export DISPLAY=":$display"
}
