#!/usr/bin/env bash
# The manual page keeps up with the game: every option that --help lists has its entry in OPTIONS
# (the line after a .TP or a .TQ names it), and every exit status the game gives (0, 2, 3, or
# those given as STATUSES) is explained.
#
#   tests/check_manual.sh GAME MANUAL_PAGE [STATUSES]
set -euo pipefail
game=$1
page=$2
expected=${3:-0 2 3}
failed=0
options=$("$game" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[[ -n $options ]] || { echo "FAIL: --help lists no options" >&2; exit 1; }
# The lines that name an entry of OPTIONS, each option's words apart ("--data DIR", "--help").
entries=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" |
  awk 'named { print } { named = $0 == ".TP" || $0 == ".TQ" }' |
  sed 's/\\-/-/g; s/"//g; s/,/ /g' | tr ' ' '\n')
for option in $options; do
  grep -qxF -- "$option" <<<"$entries" ||
    { echo "FAIL: the manual page's OPTIONS has no entry for $option" >&2; failed=1; }
done
statuses=$(sed -n '/^\.SH "EXIT STATUS"/,/^\.SH /{/^\.B [0-9]*$/s/^\.B //p}' "$page" | tr '\n' ' ')
[[ $statuses == "$expected " ]] ||
  { echo "FAIL: the manual page explains the exit statuses '$statuses', not $expected" >&2; failed=1; }
exit $failed
