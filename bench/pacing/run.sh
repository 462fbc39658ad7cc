#!/usr/bin/env bash
# Runs the pacing and start-up benchmarks from an existing build directory and prints Markdown
# tables. Builds nothing: build first (cmake --build BUILD_DIR).
#
#   bench/pacing/run.sh BUILD_DIR [FRAMES]
#
# FRAMES (default 3601, i.e. 3,600 periods) is the length of each 60-a-second run; each run takes
# FRAMES / 60 seconds, the freeze run ten seconds, the start-up runs a few seconds.
set -euo pipefail

build=${1:?usage: bench/pacing/run.sh BUILD_DIR [FRAMES]}
frames=${2:-3601}
build=$(cd "$build" && pwd)
bench=$build/bench/pacing/bench_pacing
vsync=$build/bench/pacing/bench_vsync
bare=$build/bench/pacing/bare_sdl
probe=$build/bench/pacing/libpresent_probe.so
game=$build/driftmark
for f in "$bench" "$vsync" "$bare" "$probe" "$game"; do
  [[ -e $f ]] || { echo "run.sh: $f is missing; build $build first" >&2; exit 2; }
done
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//' || true)
echo "Measured $(date -u +%Y-%m-%d) on $(uname -srm), ${cpu:-unknown CPU}, $(nproc) CPUs," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; SDL dummy video and audio."
echo
echo "#### Pacing at speed 60, without drawing ($((frames - 1)) periods, four processes at once)"
echo
"$bench" side-by-side --frames "$frames"
echo
echo "#### Pacing at speed 60, drawing the room every frame (Display and Canvas on the dummy driver)"
echo
"$bench" side-by-side --draw --frames "$frames"
echo
echo "#### The freeze: speed 1.5, one frame a second, without drawing (10 periods)"
echo
"$bench" side-by-side --freeze --frames 11
echo
echo "#### The freeze, drawing each frame (10 periods)"
echo
"$bench" side-by-side --freeze --draw --frames 11
echo
echo "#### Display-paced steps (--vsync), on simulated displays: plain ones (ten simulated minutes a row), then real ones (swap queues, 16 phases, drift, late wake-ups; the worst phase a row)"
echo
"$vsync"
echo
echo "#### Start-up and memory (20 runs each, taking turns; medians; times from before fork to the event)"
echo
echo "| program | runs | to the first present | to the first frame presented | whole process | CPU time | peak RSS |"
echo "| --- | ---: | ---: | ---: | ---: | ---: | ---: |"
"$bench" startup --runs 20 --probe "$probe" \
  --label "bare SDL (bench/pacing/bare_sdl)" --frame-present 1 -- "$bare" \
  --and --label "\`driftmark --headless --frames 1\`" --frame-present 1 -- "$game" --headless --frames 1 \
  --and --label "\`driftmark --frames 1\`" --frame-present 2 -- "$game" --frames 1
