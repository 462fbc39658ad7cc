#!/usr/bin/env bash
# test_sdl_shown (the window's picture against the room's stretched) on a virtual X display, with
# OpenGL's renderer (Mesa's, on the CPU under Xvfb) and SDL's software one. Exit 77 (skipped) when
# no X server can be started here, unless DRIFTMARK_REQUIRE_WINDOW=1.
set -u
test_exe=$1
source "$(dirname "$0")/xvfb.sh"
start_xvfb 2000x1200 "$work"
status=0
for driver in opengl software; do
  echo "== SDL_RENDER_DRIVER=$driver"
  SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=$driver timeout 60 "$test_exe" || status=1
done
exit $status
