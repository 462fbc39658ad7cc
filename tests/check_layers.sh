#!/usr/bin/env bash
# The wall around the game's folders. Our own headers are kept out by construction (each library
# sees only the include roots of what it links): building a handler-side file that includes the
# SDL platform must fail for want of the header. SDL's own headers are always on the compiler's
# path, so no file in the game's folders may name them.
# Usage: check_layers.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1 build=$2
status=0

if hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL[^/]*\.h|SDL2/|\.\./)' \
  "$src"/src/{engine,content,run,player,hazards,game}); then
  echo "SDL headers or climbing includes in the game's folders:"
  echo "$hits"
  status=1
fi

out=$(cmake --build "$build" --target wall_probe 2>&1)
if [ $? -eq 0 ]; then
  echo "a handler's library could include platform/sdl/canvas.hpp"
  status=1
elif ! grep -q 'platform/sdl/canvas.hpp' <<<"$out"; then
  echo "wall_probe failed for another reason:"
  echo "$out"
  status=1
fi
exit $status
