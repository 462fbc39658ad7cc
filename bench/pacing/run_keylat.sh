#!/usr/bin/env bash
# Key to present: the game and a bare SDL loop in windows on a virtual X display (Xvfb, with
# openbox managing the windows, as tests/test_sdl_window.sh), each pressed TRIALS times from
# outside by bench_keylat. Prints Markdown rows. Builds nothing: build first.
#
#   bench/pacing/run_keylat.sh BUILD_DIR [TRIALS] [-- GAME_ARGS...]
#
# TRIALS (default 300) presses each, about a third of a second a press, in five rounds of the
# game, the bare loop (bare_sdl --loop, a colour and a square), the bare loop taking its events
# before its wait instead of after it (--early-poll) and the bare loop drawing the game's scene
# without its lines (--scene-straight --without-lines), each started afresh; KEYLAT_RAW_DIR=DIR
# keeps every press's times there. About five minutes. The game plays the shipped data with its lines taken out of
# the room, so no touch freezes it, with seed 1, no sound, settings or best times; GAME_ARGS are
# added to its command line.
set -euo pipefail

build=${1:?usage: bench/pacing/run_keylat.sh BUILD_DIR [TRIALS] [-- GAME_ARGS...]}
shift
trials=300
if [[ $# -gt 0 && $1 != -- ]]; then
  trials=$1
  shift
fi
[[ ${1:-} == -- ]] && shift
game_args=("$@")
build=$(cd "$build" && pwd)
keylat=$build/bench/pacing/bench_keylat
bare=$build/bench/pacing/bare_sdl
probe=$build/bench/pacing/libpresent_probe.so
game=$build/driftmark
for f in "$keylat" "$bare" "$probe" "$game"; do
  [[ -e $f ]] || { echo "run_keylat.sh: $f is missing; build $build first" >&2; exit 2; }
done
for c in Xvfb openbox xprop python3; do
  command -v $c >/dev/null || { echo "run_keylat.sh: $c is missing" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The X server as the window tests start it (tests/xvfb.sh), where anything missing ends this run.
source "$(dirname "$0")/../../tests/xvfb.sh"
skip() {
  echo "run_keylat.sh: $*" >&2
  exit 2
}
start_xvfb 1920x1080 "$work"
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

# The shipped data without the lines.
cp -r "$(dirname "$game")/data" "$work/game-data"
python3 - "$(dirname "$game")/data/game.json" "$work/game-data/game.json" <<'EOF'
import json, sys
game = json.load(open(sys.argv[1]))
for room in game["rooms"]:
    for layer in room["layers"]:
        if "instances" in layer:
            layer["instances"] = [i for i in layer["instances"]
                                  if i["object"] not in ("obj_lines", "obj_lines1")]
json.dump(game, open(sys.argv[2], "w"), indent=1)
EOF

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//' || true)
renderer=$("$bare" --renderer-name 2>/dev/null || true)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
# Rounds of each in turn, so that both see the same load as it comes and goes.
rounds=5
per_round=$(((trials + rounds - 1) / rounds))
loads=()
for round in $(seq $rounds); do
  loads+=("$(cut -d' ' -f1 /proc/loadavg)")
  "$keylat" --trials $per_round --seed "$round" --probe "$probe" --raw "$work/game-$round.txt" -- \
    "$game" --data "$work/game-data" --seed 1 --mute --no-settings --no-save "${game_args[@]}" \
    >/dev/null
  "$keylat" --trials $per_round --seed "$((round + 100))" --probe "$probe" \
    --raw "$work/bare-$round.txt" -- "$bare" --loop >/dev/null
  "$keylat" --trials $per_round --seed "$((round + 200))" --probe "$probe" \
    --raw "$work/early-$round.txt" -- "$bare" --loop --early-poll >/dev/null
  "$keylat" --trials $per_round --seed "$((round + 300))" --probe "$probe" \
    --raw "$work/scene-$round.txt" -- "$bare" --loop --scene-straight --without-lines >/dev/null
done
if [[ -n ${KEYLAT_RAW_DIR:-} ]]; then
  cp "$work"/game-*.txt "$work"/bare-*.txt "$work"/early-*.txt "$work"/scene-*.txt "$KEYLAT_RAW_DIR"/
fi
echo "Measured $(date -u '+%Y-%m-%d %H:%M') on $(uname -srm), ${cpu:-unknown CPU}, $(nproc) CPUs;" \
  "load average $load_start at the start, ${loads[*]} at each round's start (1 minute)," \
  "$(cut -d' ' -f1-3 /proc/loadavg) at the end. Xvfb 1920x1080x24 with openbox, windows of" \
  "1280 x 720, SDL's ${renderer:-default} renderer; $((per_round * rounds)) presses each, in" \
  "$rounds rounds of the game, the bare loop, the bare loop taking its events before its wait" \
  "and the bare loop drawing the game's scene."
echo
python3 - "$work" "$rounds" <<'EOF'
import sys
work, rounds = sys.argv[1], int(sys.argv[2])


def presses(name):
    rows = []
    for r in range(1, rounds + 1):
        for line in open(f"{work}/{name}-{r}.txt"):
            if not line.startswith("#"):
                rows.append([float(v) for v in line.split()])
    return rows


def pct(values, p):
    v = sorted(values)
    rank = max(1, min(len(v), int(p / 100 * len(v) + 0.999999)))
    return v[rank - 1]


programs = [("game (`driftmark`)", presses("game")),
            ("bare SDL loop (`bare_sdl --loop`)", presses("bare")),
            ("bare loop, events before the wait (`--early-poll`)", presses("early")),
            ("bare loop drawing the game's scene (`--scene-straight --without-lines`)",
             presses("scene"))]
print("| program | presses | p50 | p90 | p99 | max | mean |")
print("| --- | ---: | ---: | ---: | ---: | ---: | ---: |")
for label, rows in programs:
    total = [r[0] for r in rows]
    print(f"| {label} | {len(total)} | {pct(total, 50):.1f} ms | {pct(total, 90):.1f} ms | "
          f"{pct(total, 99):.1f} ms | {max(total):.1f} ms | {sum(total) / len(total):.1f} ms |")
print()
print("Each press split by the program's own times (libpresent_probe.so's log),"
      " p50 / p90 / p99 in ms:")
print()
print("| program (presses split) | key to the frame's poll | poll to the present (the frame's work)"
      " | the present | present's end to seen |")
print("| --- | ---: | ---: | ---: | ---: |")
for label, rows in programs:
    known = [r for r in rows if r[2] >= 0]
    parts = [[r[2] for r in known], [r[3] - r[5] for r in known], [r[5] for r in known],
             [r[4] for r in known]]
    cells = [" / ".join(f"{pct(p, q):.2f}" for q in (50, 90, 99)) for p in parts]
    print(f"| {label} ({len(known)}) | " + " | ".join(cells) + " |")
EOF
