#!/usr/bin/env bash
# The committed icons are what their scripts make: packaging/make_icon.py's PNG icons, and the
# Windows .ico that make_ico.py puts together from them, with every size Windows asks for.
#
#   tests/check_icons.sh SOURCE_DIR PYTHON
set -euo pipefail
src=$1
python=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The .ico's sizes, and the page's two beside them.
sizes=(16 24 32 48 64 128 256)
pngs=("${sizes[@]}" 192 512)
"$python" "$src/packaging/make_icon.py" "$work"
for size in "${pngs[@]}"; do
  cmp "$work/$size.png" "$src/packaging/icons/$size.png" ||
    { echo "packaging/icons/$size.png is not what make_icon.py makes" >&2; exit 1; }
done
made=$(find "$work" -name '*.png' | wc -l)
[[ $made -eq ${#pngs[@]} ]] || { echo "make_icon.py made $made icons" >&2; exit 1; }

ico_pngs=()
for size in "${sizes[@]}"; do ico_pngs+=("$src/packaging/icons/$size.png"); done
"$python" "$src/packaging/windows/make_ico.py" "${ico_pngs[@]}" >"$work/driftmark.ico"
cmp "$work/driftmark.ico" "$src/packaging/windows/driftmark.ico" ||
  { echo "packaging/windows/driftmark.ico is not what make_ico.py makes of the icons" >&2; exit 1; }
# The .ico's own directory: the count of images, then each image's width byte (0 for 256).
ico=$src/packaging/windows/driftmark.ico
count=$(od -An -tu2 -j4 -N2 "$ico" | tr -d ' ')
widths=$(od -An -tu1 -j6 -N$((16 * count)) -w16 "$ico" | awk '{ printf "%s ", $1 }')
[[ $count -eq ${#sizes[@]} && $widths == "16 24 32 48 64 128 0 " ]] ||
  { echo "driftmark.ico holds $count images, of widths $widths" >&2; exit 1; }
echo "ok: the icons and driftmark.ico are what their scripts make, at ${pngs[*]} px"
