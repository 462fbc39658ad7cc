#!/usr/bin/env bash
# A PostgreSQL server of a test's own, from Debian's postgresql package, in DIR (its files, its
# log and its Unix socket, nothing on the network):
#   pg.sh init DIR         make the cluster (run as an unprivileged user when started as root)
#   pg.sh start DIR        start it and wait until it answers
#   pg.sh stop DIR         stop it (fast: sessions cut, everything committed kept)
#   pg.sh crash DIR        stop it as a crash would (immediate: recovery at the next start)
#   pg.sh createdb DIR DB  make database DB
# The connection for database DB: postgresql:///DB?host=DIR&user=board
set -euo pipefail
cmd=$1 dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x $bin/initdb ]] || { echo "pg.sh: no PostgreSQL server (Debian's postgresql package)" >&2; exit 2; }
as=()
if [[ $(id -u) == 0 ]]; then
  # The server refuses to run as root.
  as=(runuser -u nobody --)
fi
case $cmd in
  init)
    mkdir -p "$dir"
    [[ ${#as[@]} == 0 ]] || chown nobody "$dir"
    chmod 700 "$dir"
    "${as[@]}" "$bin/initdb" -D "$dir/data" -A trust -U board -E UTF8 --no-sync >"$dir/initdb.log" 2>&1 ;;
  start)
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-k $dir -c listen_addresses='' -c max_connections=200 -c shared_buffers=32MB" start >/dev/null ;;
  stop) "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null ;;
  crash) "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null ;;
  createdb) "${as[@]}" "$bin/createdb" -h "$dir" -U board "$3" ;;
  *) echo "pg.sh: unknown command $cmd" >&2; exit 2 ;;
esac
