#!/usr/bin/env bash
# The committed sprites, font and sounds are what tools/make_assets makes: the same bytes for
# each of its files, and no file of data/ beside game.json that it no longer makes; and the
# page's copies of the sounds in WEB_DATA_DIR likewise, with nothing beside them.
#
#   tests/check_assets.sh MAKE_ASSETS DATA_DIR WEB_DATA_DIR
set -euo pipefail
make_assets=$1
data=$2
web_data=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
work=$tmp/data
mkdir "$work" "$tmp/web"

"$make_assets" "$work" "$tmp/web" >/dev/null
status=0
for made in "$work"/* "$tmp"/web/*; do
  name=$(basename "$made")
  kept=$data/$name
  [[ $made == "$tmp"/web/* ]] && kept=$web_data/$name
  cmp -s "$made" "$kept" || { echo "$kept is not what make_assets makes" >&2; status=1; }
done
for kept in "$data"/* "$web_data"/*; do
  name=$(basename "$kept")
  [[ $name == game.json || -e $work/$name && $kept == "$data"/* || -e $tmp/web/$name ]] ||
    { echo "$kept is not made by make_assets" >&2; status=1; }
done
exit $status
