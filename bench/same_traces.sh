#!/usr/bin/env bash
# Two builds of the game, the same runs: their traces, last pictures and recordings must be the
# same bytes. For a change that should make the game faster and nothing else.
#
#   bench/same_traces.sh OLD_EXE NEW_EXE
#
# The runs: seven seeds of 3,000 to 6,000 frames of keys (the cross-platform walk: moves, focus,
# R, P, Escape), and the shipped game with 1,000, 10,000 and 100,000 lines in place of its five.
set -euo pipefail
old=$1
new=$2
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$(dirname "$old")" && pwd)/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

keys() {
  "$here/../tests/walk_keys.sh" "$@"
}

compare() {  # name, then the arguments of both runs
  local name=$1
  shift
  for side in old new; do
    local exe=$old
    [[ $side == new ]] && exe=$new
    "$exe" --headless "$@" --trace "$work/$name.$side.trace" --screenshot "$work/$name.$side.png" \
      --record "$work/$name.$side.rec"
  done
  for kind in trace png rec; do
    if ! cmp -s "$work/$name.old.$kind" "$work/$name.new.$kind"; then
      echo "FAIL: $name: the ${kind}s differ" >&2
      failed=1
    fi
  done
  echo "$name: $(wc -l <"$work/$name.new.trace") frames, $(wc -c <"$work/$name.new.trace") bytes of trace"
  rm -f "$work/$name".*
}

mapfile -t walks < <(keys --table)
[[ ${#walks[@]} -gt 0 ]] || { echo "same_traces: no walks from walk_keys.sh" >&2; exit 2; }
for row in "${walks[@]}"; do
  read -r seed frames <<<"$row"
  keys "$seed" "$frames" >"$work/seed$seed.keys"
  compare "seed$seed" --frames $((frames + 100)) --input "$work/seed$seed.keys"
done

# Rooms of many lines, keys held so the player moves through them.
keys 99 3000 >"$work/lines.keys"
for row in "1000 1500" "10000 150" "100000 10"; do
  read -r lines frames <<<"$row"
  mkdir -p "$work/data$lines"
  cp "$data"/* "$work/data$lines/"
  python3 "$here/lined_room.py" "$lines" <"$data/game.json" >"$work/data$lines/game.json"
  compare "lines$lines" --data "$work/data$lines" --frames "$frames" --input "$work/lines.keys"
done
exit $failed
