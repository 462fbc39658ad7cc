#!/usr/bin/env bash
# A walk of keys as an input script on standard output: held and released moves, changed every
# few frames, focus now and then, R and P at random, and Escape at the end (three times: a press
# in the frame a restart takes is not seen). The same script for the same numbers on every
# machine: the numbers come from the "minimal standard" generator, exact in any awk's doubles.
# The cross-platform table (tests/cross_platform.sh) plays these walks, and so do the benchmarks
# that must play the same frames on two builds (bench/same_traces.sh, bench/frame_instructions.sh).
#
#   tests/walk_keys.sh SEED FRAMES   the walk
#   tests/walk_keys.sh --table       the table's walks, a "SEED FRAMES" line each
set -euo pipefail
if [[ ${1:-} == --table ]]; then
  printf '%s\n' "5 5000" "7 4000" "11 3000" "314 6000" "1234 4500" "2026 4000" "2718 3600"
  exit 0
fi
[[ $# -eq 2 ]] || { echo "usage: walk_keys.sh SEED FRAMES | --table" >&2; exit 2; }
awk -v seed="$1" -v frames="$2" '
  function next_int(n) { state = (state * 16807) % 2147483647; return state % n }
  BEGIN {
    state = seed
    split("W A S D Up Down Left Right", move, " ")
    print "seed", seed
    for (f = 2; f < frames - 10; f += 1 + next_int(40)) {
      k = move[1 + next_int(8)]
      r = next_int(100)
      if (r < 1) print f, "tap R"
      else if (r < 4) print f, "tap P"
      else if (r < 12) print f, (focus = !focus) ? "down Space" : "up Space"
      else print f, (held[k] = !held[k]) ? "down " k : "up " k
    }
    for (i = 0; i < 3; i++) print frames - 6 + 3 * i, "tap Escape"
  }'
