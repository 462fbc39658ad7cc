#!/usr/bin/env bash
# The board end to end (docs/benchmarks.md): accepted submissions a second, for real runs of a
# minute from 32 connections on 127.0.0.1, on SQLite, and on PostgreSQL with one process and
# with four (each --workers 1, the four sharing the re-plays of 4 cores' worth); the peak memory
# of each board process.
#   bench/board.sh BUILD [SECONDS]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d /tmp/board-bench.XXXXXX)
chmod 755 "$tmp"  # the PostgreSQL server (as nobody, under root) goes through it
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -d $tmp/pg ]] && bash "$root/tests/board/pg.sh" stop "$tmp/pg" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT
echo "the test's secret, 32 characters or more" >"$tmp/secret"

# start_board DB WORKERS: a board process; its port in $port, its pid appended to pids.
start_board() {
  # The boards on cores 0-3, the clients on others.
  : >"$tmp/out.${#pids[@]}"
  taskset -c 0-3 "$build/driftmark-board" --db "$1" --secret "$tmp/secret" --listen 127.0.0.1:0 \
    --workers "$2" --rate 1000000 --burst 1000000 --queue 1000 --threads 64 \
    --connections 16 >"$tmp/out.${#pids[@]}" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$tmp/out.$((${#pids[@]} - 1))")
    [[ -n $port ]] && return
    sleep 0.1
  done
  echo "board.sh: the board did not start" >&2
  exit 1
}

peak_memory() {
  for p in "${pids[@]}"; do grep VmHWM "/proc/$p/status" | awk '{printf "%s kB ", $2}'; done
  echo
}

stop_boards() {
  for p in "${pids[@]}"; do kill "$p"; wait "$p" 2>/dev/null || true; done
  pids=()
}

echo "== SQLite, one process (4 workers)"
start_board "$tmp/board.sqlite" 4
taskset -c 4-11 "$build/bench/bench_board" submit "$seconds" 32 "$port"
echo -n "peak memory: "; peak_memory
stop_boards

bash "$root/tests/board/pg.sh" init "$tmp/pg"
bash "$root/tests/board/pg.sh" start "$tmp/pg"
for n in 1 4; do
  db=bench$n
  bash "$root/tests/board/pg.sh" createdb "$tmp/pg" $db
  echo "== PostgreSQL, $n process(es) (4 workers in all)"
  ports=()
  for i in $(seq $n); do
    start_board "postgresql:///$db?host=$tmp/pg&user=board" $((4 / n))
    ports+=("$port")
  done
  taskset -c 4-11 "$build/bench/bench_board" submit "$seconds" 32 "${ports[@]}"
  echo -n "peak memory: "; peak_memory
  stop_boards
done
