#!/usr/bin/env bash
# Sizes in src/: no source file over 450 lines, no function over 80, from the line that names it
# to its closing brace (as Universal Ctags finds them). What outgrows them is split by concern: a
# file per concern, a function per step.
# Usage: check_sizes.sh SOURCE_DIR
set -uo pipefail
src=$1
max_file=450
max_function=80
status=0

while IFS= read -r -d '' f; do
  n=$(wc -l <"$f")
  if ((n > max_file)); then
    echo "${f#"$src"/}: $n lines (at most $max_file)"
    status=1
  fi
done < <(find "$src/src" -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0 | sort -z)

if ! command -v ctags >/dev/null; then
  echo "no ctags to measure functions with (scripts/deps.sh test installs universal-ctags)"
  exit 1
fi
if ! (cd "$src" && ctags -R --languages=C++ --kinds-C++=f --fields=+ne --sort=no -o - src) |
  awk -F'\t' -v max="$max_function" '
    {
      line = ""; end = ""
      for (i = 4; i <= NF; i++) {
        if ($i ~ /^line:/) line = substr($i, 6)
        if ($i ~ /^end:/) end = substr($i, 5)
      }
      if (line != "" && end != "" && end - line + 1 > max) {
        printf "%s:%s: %s is %d lines (at most %d)\n", $2, line, $1, end - line + 1, max
        long = 1
      }
    }
    END { exit long }'; then
  status=1
fi
exit $status
