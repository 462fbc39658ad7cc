#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan, UBSan, libFuzzer) and runs each for a bounded time,
# seeded from the shipped data. Usage: fuzz/run.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDRIFTMARK_FUZZ=ON -DDRIFTMARK_TESTS=OFF -DDRIFTMARK_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_data fuzz_decode fuzz_cli fuzz_script fuzz_runs

# Seeds: the shipped game.json alone and followed by each asset in its slot (see fuzz_data.cpp);
# the images and sounds themselves for the decoders.
seeds="$build/fuzz/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/data" "$seeds/decode" "$seeds/cli" "$seeds/script" "$seeds/runs"
cp data/game.json "$seeds/data/game.json"
slot=0
for asset in spr_player.png spr_lines.png spr_gain.png fnt_score.png snd_fail.wav snd_fail.wav; do
  { cat data/game.json; printf '\0'; printf "\\$(printf '%03o' "$slot")"; cat "data/$asset"; } \
    >"$seeds/data/slot$slot"
  slot=$((slot + 1))
done
cp data/*.png data/snd_fail.wav "$seeds/decode/"
head -c 4096 data/snd_music.wav >"$seeds/decode/snd_music_head.wav"
# The page's Ogg Vorbis music cut after its first whole pages past 8 KiB: a stream on its own.
python3 - web/data/snd_music.ogg "$seeds/decode/snd_music_head.ogg" <<'PY'
import sys
b = open(sys.argv[1], 'rb').read()
at = 0
while at < 8192:
    segments = b[at + 26]
    at += 27 + segments + sum(b[at + 27:at + 27 + segments])
open(sys.argv[2], 'wb').write(b[:at])
PY

# The formats' examples (docs/formats.md): its input script and recording; and the README's
# command lines (each argument ended by a zero byte).
for block in 'Input scripts' 'Recordings'; do
  awk -v h="## $block" '$0 == h {f = 1; next} f && /^```/ {if (c) exit; c = 1; next} f && c' \
    docs/formats.md >"$seeds/script/readme-${block// /-}.txt"
done
printf '1 down D\n40 up D\n41 down W\n70 up W\n90 down Space\n' >"$seeds/script/shot.txt"
cp tests/scripts/*.txt "$seeds/script/"
# Recordings with check lines: whole, started in full screen, and one check off by a digit.
printf 'seed 3\nfullscreen on\n5 tap P\n# check 60 3c6d12cac7c837e3\n61 down Space\n# check 100 23c026d57452efba\n# recorded 100 frames\n' \
  >"$seeds/script/recording-full.txt"
printf 'seed 3\nfullscreen off\n# check 60 3c6d12cac7c837e\n# check 120 23c026d57452efba\n# recorded 120 frames\n' \
  >"$seeds/script/recording-short-check.txt"
n=0
for line in '--headless --frames 600' \
  '--headless --seed 7 --input shot.txt --frames 130 --screenshot docs/screenshot.png' \
  '--data path/to/your/copy' '--headless --trace - --record run.txt' \
  '--replay run.txt --frames 300' '--replay run.txt --seed 3' '--help' '--version'; do
  printf '%s\0' $line >"$seeds/cli/readme$n"
  n=$((n + 1))
done

# Run codes: one of 100 frames (it reads, though it verifies on no data), as a code and as a
# link, and its payload behind the byte 1.
printf '1.%s' 'Y2dkSGEAgw_2jCmMTMwsrGzsHEysHC7hDIwb1u52AQA' >"$seeds/runs/code.txt"
printf 'https://example.org/index.html#speed=4&run=1.%s' 'Y2dkSGEAgw_2jCmMTMwsrGzsHEysHC7hDIwb1u52AQA' \
  >"$seeds/runs/link.txt"
printf '\001\007\001\000\144\000\000\000\000\000\000\360\077\001\144\001\002\003\004\005\006\007\010\002\005\010\104\127\000\001' \
  >"$seeds/runs/payload.bin"

# Every input a target once failed on, kept so that each run tries it again first.
for kind in data decode cli script runs; do
  [[ ! -d fuzz/found/$kind ]] || cp fuzz/found/"$kind"/* "$seeds/$kind/"
done

for target in fuzz_data fuzz_decode fuzz_cli fuzz_script fuzz_runs; do
  corpus="$build/fuzz/corpus-$target"
  mkdir -p "$corpus"
  kind="${target#fuzz_}"
  echo "== $target for ${seconds}s"
  # Any crash, leak, sanitizer report or hang (-timeout) stops the run with a non-zero status and
  # leaves the input as $build/fuzz/crash-* (or timeout-*, leak-*).
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -max_len=131072 -print_final_stats=1 -artifact_prefix="$build/fuzz/" \
    "$corpus" "$seeds/$kind" 2>&1 | tail -n 15
  status=${PIPESTATUS[0]}
  [[ $status -eq 0 ]] || exit "$status"
done
