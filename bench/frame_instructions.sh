#!/usr/bin/env bash
# Instructions a frame, exact, from callgrind: what the engine's frame costs (Engine::run_frame,
# or wait_for_frame and run_frame_now where the loop calls them apart: pacing, the phases and the
# app's frame-end hook), over the frames, in a headless run of the game with a fixed walk of keys
# (seed 5, 5,000 frames, as in tests/cross_platform.sh), so two builds run exactly the same frames.
# The engine keeps wait_for_frame and run_frame_now out of line for this.
#
#   bench/frame_instructions.sh EXE [GAME_ARGUMENTS...]    (--data DIR for another room, say)
#
# Prints the instructions a frame, then those of the functions that take most of them
# (inclusive), a frame.
set -euo pipefail
exe=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/../tests/walk_keys.sh" 5 5000 >"$work/keys"
valgrind --tool=callgrind --callgrind-out-file="$work/out" \
  --toggle-collect='engine::Engine::run_frame()' --toggle-collect='engine::Engine::run_frame_now()' \
  --toggle-collect='engine::Engine::wait_for_frame()' \
  "$exe" --headless --frames 5100 --input "$work/keys" "$@" >/dev/null 2>&1
# The frames: the calls of run_frame or run_frame_now, from the "calls=" line after each call
# site's "cfn=" that names one.
frames=$(awk '
  /^c?fn=\([0-9]+\)/ {
    id = $1; sub(/^c?fn=/, "", id)
    if ($0 ~ /engine::Engine::run_frame(_now)?\(\)$/) frame[id] = 1
  }
  /^cfn=/ { id = $1; sub(/^cfn=/, "", id); called = (id in frame); next }
  /^calls=/ { if (called) { split($1, c, "="); calls += c[2] } }
  { called = 0 }
  END { print calls + 0 }' "$work/out")
[[ $frames -gt 0 ]] || { echo "no frames ran (inlined away?)" >&2; exit 1; }
callgrind_annotate --inclusive=yes --show-percs=no "$work/out" 2>/dev/null |
  awk -v frames="$frames" '
    /PROGRAM TOTALS/ { t = $1; gsub(",", "", t); printf "%d frames, %.0f instructions a frame\n", frames, t / frames }
    /^ *[0-9,]+ / && / \[/ && !/PROGRAM|libc|below main|main \[|run_frame|wait_for_frame|ld-linux|GameRun|loop\.cpp/ && n < 14 {
      t = $1; gsub(",", "", t); sub(/^ *[0-9,]+ +/, ""); sub(/ \[.*$/, ""); printf "%8.0f %s\n", t / frames, $0; n++
    }'
