#!/usr/bin/env bash
# CPU in play, in a window on a virtual X display (Xvfb; SDL's default renderer, which there is
# OpenGL on Mesa's llvmpipe, drawing on the CPU): each program given runs for the same time in a
# 1280 x 720 window, taking turns, ROUNDS times, and its user + system CPU time is printed as a
# share of one core. A program is a game executable (run muted for SECONDS at 60 frames a second)
# or "bare:BARE_SDL [OPTION]" (bench/pacing/bare_sdl --loop: a colour and a square a frame, or
# with --scene-target or --scene-straight a scene like the game's, see bare_sdl.cpp).
#
#   bench/window_cpu.sh ROUNDS SECONDS PROGRAM...
set -euo pipefail
rounds=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb_pid=""
trap '[[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
skip() { echo "window_cpu: $*" >&2; exit 1; }
source "$here/../tests/xvfb.sh"
start_xvfb 1920x1080 "$work"
for round in $(seq "$rounds"); do
  for program in "$@"; do
    if [[ $program == bare:* ]]; then
      read -r -a bare <<<"${program#bare:}"
      cmd=(timeout -s TERM "$seconds" "${bare[0]}" --loop "${bare[@]:1}")
    else
      cmd=("$program" --mute --scale 2 --frames $((seconds * 60)))
    fi
    /usr/bin/time -f "%U %S" -o "$work/time" "${cmd[@]}" >/dev/null 2>&1 || true
    read -r user sys < <(tail -n 1 "$work/time")
    echo "round $round: $program: $(echo "$user $sys $seconds" | awk '{printf "%.1f %% of a core", 100 * ($1 + $2) / $3}')"
  done
done
