#!/usr/bin/env bash
# The committed sprites, font and sounds are what tools/make_assets makes: the same bytes for
# each of its files, and no file of data/ beside game.json that it no longer makes.
#
#   tests/check_assets.sh MAKE_ASSETS DATA_DIR
set -euo pipefail
make_assets=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$make_assets" "$work" >/dev/null
status=0
for made in "$work"/*; do
  name=$(basename "$made")
  cmp -s "$made" "$data/$name" || { echo "data/$name is not what make_assets makes" >&2; status=1; }
done
for kept in "$data"/*; do
  name=$(basename "$kept")
  [[ $name == game.json || -e $work/$name ]] ||
    { echo "data/$name is not made by make_assets" >&2; status=1; }
done
exit $status
