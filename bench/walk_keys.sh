#!/usr/bin/env bash
# The walk of keys of tests/cross_platform.sh as an input script on standard output: held and
# released moves, focus now and then, R and P at random, Escape at the end.
#
#   bench/walk_keys.sh SEED FRAMES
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
