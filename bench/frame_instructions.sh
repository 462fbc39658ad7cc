#!/usr/bin/env bash
# Instructions a frame, exact, from callgrind: what the engine's frame costs (Engine::run_frame,
# or wait_for_frame and run_frame_now where the loop calls them apart: pacing, the phases and the
# app's frame-end hook), over the frames, in a headless run of the game with a fixed walk of keys
# (seed 5, 5,000 frames, as in tests/cross_platform.sh), so two builds run exactly the same frames.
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
"$here/walk_keys.sh" 5 5000 >"$work/keys"
valgrind --tool=callgrind --callgrind-out-file="$work/out" \
  "$exe" --headless --frames 5100 --input "$work/keys" "$@" >/dev/null 2>&1
# A function may be split into clones ("run_frame_now() [clone .part.0]") that call each other:
# of each of the three, the clone with the most instructions holds the others, and the one with
# the most calls is called once a frame.
callgrind_annotate --inclusive=yes --show-percs=no "$work/out" 2>/dev/null | awk '
  function family(s) {
    if (index(s, "engine::Engine::run_frame_now()")) return "now"
    if (index(s, "engine::Engine::wait_for_frame()")) return "wait"
    if (index(s, "engine::Engine::run_frame()")) return "frame"
    return ""
  }
  /^ *[0-9,]+ / && / \[/ {
    t = $1; gsub(",", "", t); t += 0
    f = family($0)
    if (f != "" && t > cost[f]) cost[f] = t
    line[++n] = $0; ir[n] = t
  }
  END {
    total = cost["now"] + cost["wait"] + cost["frame"]
    print total > "/dev/stderr"
  }' 2>"$work/total" >/dev/null
frames=$(awk '
  /^c?fn=\([0-9]+\)/ {
    id = $1; sub(/^c?fn=/, "", id)
    if (index($0, "engine::Engine::run_frame()") || index($0, "engine::Engine::run_frame_now()"))
      frame[id] = 1
  }
  /^cfn=/ { id = $1; sub(/^cfn=/, "", id); called = (id in frame) ? id : ""; next }
  /^calls=/ { if (called != "") { split($1, c, "="); calls[called] += c[2] } }
  { called = "" }
  END { m = 0; for (k in calls) if (calls[k] > m) m = calls[k]; print m }' "$work/out")
[[ $frames -gt 0 ]] || { echo "no frames ran" >&2; exit 1; }
total=$(cat "$work/total")
awk -v t="$total" -v f="$frames" 'BEGIN { printf "%d frames, %.0f instructions a frame\n", f, t / f }'
callgrind_annotate --inclusive=yes --show-percs=no "$work/out" 2>/dev/null |
  awk -v frames="$frames" -v total="$total" '
    /^ *[0-9,]+ / && / \[/ && /(engine|player|hazards|run|app|platform)::/ &&
      !/run_frame|wait_for_frame|GameRun|content::|parse|load|main\(/ {
      t = $1; gsub(",", "", t)
      if (t + 0 > total + 0 || n >= 14) next
      sub(/^ *[0-9,]+ +/, ""); sub(/ \[.*$/, ""); printf "%8.0f %s\n", t / frames, $0; n++
    }'
