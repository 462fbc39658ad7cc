#!/usr/bin/env bash
# One run on every platform: a table of seeds and key scripts, thousands of frames each, played
# headless by the Linux game and by each other platform's (Windows under Wine, the web under node).
# Their traces, last pictures, recordings and run codes must be the same bytes, and a run recorded
# or shared on each must replay frame for frame on every other, a code verified: that is what lets
# players share a recording or a link.
#
#   tests/cross_platform.sh NAME COMMAND... [-- NAME COMMAND...]...
#
# NAME names a platform's column; COMMAND is how its game is started, launcher first:
#   tests/cross_platform.sh linux build/driftmark -- windows wine64 build-windows/driftmark.exe \
#     -- web node --no-experimental-fetch build-web/driftmark.js
# The first platform is the one the others are held to.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
names=()
starts=()
counts=()
words=()
while [[ $# -gt 0 ]]; do
  names+=("$1")
  shift
  starts+=(${#words[@]})
  n=0
  while [[ $# -gt 0 && $1 != -- ]]; do
    words+=("$1")
    n=$((n + 1))
    shift
  done
  [[ $n -gt 0 ]] || { echo "cross_platform: ${names[-1]} has no command" >&2; exit 2; }
  counts+=("$n")
  [[ $# -gt 0 ]] && shift
done
[[ ${#names[@]} -ge 2 ]] || { echo "cross_platform: give two platforms or more" >&2; exit 2; }
# game I ARGS...: platform I's game.
game() {
  local i=$1
  shift
  "${words[@]:${starts[i]}:${counts[i]}}" "$@"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
first=${names[0]}
columns=$(IFS=,; echo "${names[*]}" | sed 's/,/, /g')

# The walks of keys, each a seed and its frames: tests/walk_keys.sh.
mapfile -t table < <("$here/walk_keys.sh" --table)
[[ ${#table[@]} -gt 0 ]] || { echo "cross_platform: no walks from walk_keys.sh" >&2; exit 2; }

for row in "${table[@]}"; do
  read -r seed frames <<<"$row"
  name=seed$seed
  "$here/walk_keys.sh" "$seed" "$frames" >"$work/$name.keys"
  # --frames only bounds a run whose Escape went astray.
  limit=$((frames + 100))
  for i in "${!names[@]}"; do
    side=${names[i]}
    game "$i" --headless --frames $limit --input "$work/$name.keys" --trace "$work/$name.$side.trace" \
      --screenshot "$work/$name.$side.png" --record "$work/$name.$side.rec" \
      --share "$work/$name.$side.code" 2>"$work/$name.$side.err" || fail "$name: the $side game failed: $(cat "$work/$name.$side.err")"
  done
  for side in "${names[@]:1}"; do
    cmp -s "$work/$name.$first.trace" "$work/$name.$side.trace" || fail "$name: $side's trace differs"
    cmp -s "$work/$name.$first.png" "$work/$name.$side.png" || fail "$name: $side's picture differs"
    cmp -s "$work/$name.$first.rec" "$work/$name.$side.rec" || fail "$name: $side's recording differs"
    cmp -s "$work/$name.$first.code" "$work/$name.$side.code" || fail "$name: $side's code differs"
  done
  # Each platform's recording played back on every other.
  for i in "${!names[@]}"; do
    for from in "${names[@]}"; do
      [[ $from != "${names[i]}" ]] || continue
      back=$work/$name.$from-on-${names[i]}.trace
      game "$i" --headless --frames $limit --replay "$work/$name.$from.rec" --trace "$back" ||
        fail "$name: ${names[i]} could not replay $from's recording"
      cmp -s "$work/$name.$first.trace" "$back" || fail "$name: $from's recording replays otherwise on ${names[i]}"
      # The code, from a file, and verified.
      game "$i" --headless --replay "$work/$name.$from.code" --trace "$back" >"$work/$name.verdict" ||
        fail "$name: ${names[i]} did not verify $from's code"
      grep -q '^Verified: best time [0-9.]*, [0-9]* frames' "$work/$name.verdict" ||
        fail "$name: ${names[i]} said '$(cat "$work/$name.verdict")' of $from's code"
      cmp -s "$work/$name.$first.trace" "$back" || fail "$name: $from's code replays otherwise on ${names[i]}"
    done
  done

  # The run has what the table is for: failures, pickups, restarts, full screen, Escape.
  t=$work/$name.$first.trace
  lines=$(wc -l <"$t")
  failures=$(grep -c '"snd_fail"' "$t" || true)
  restarts=$(grep -c '"change":"restart"' "$t" || true)
  # A pickup collected: stamina up from one frame to the next, where no restart set it back to 1.
  pickups=$(awk '{
      match($0, /"stam":[-0-9.e+]+/)
      stam = substr($0, RSTART + 7, RLENGTH - 7) + 0
      if (NR > 1 && stam > last && !restarted) n++
      last = stam
      restarted = $0 ~ /"change":"restart"/
    }
    END { print n + 0 }' "$t")
  toggles=$(grep -o '"fullscreen":[a-z]*' "$t" | uniq | wc -l)
  tail -n 1 "$t" | grep -q '"change":"end"' || fail "$name: Escape did not end the run"
  [[ $lines -gt $((frames - 10)) && $lines -le $frames ]] || fail "$name: $lines frames"
  [[ $failures -gt 0 ]] || fail "$name: no failure"
  [[ $pickups -gt 0 ]] || fail "$name: no pickup collected"
  [[ $toggles -gt 2 ]] || fail "$name: full screen was not toggled on and off"
  echo "$name: $lines frames, $failures failures, $restarts restarts, $pickups pickups," \
    "$((toggles - 1)) full-screen switches, Escape: the same on $columns"
  rm -f "$work/$name".*
done
exit $failed
