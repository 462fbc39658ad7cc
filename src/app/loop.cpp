#include "app/loop.hpp"

namespace app {

namespace {

// The frames, out of line and with nothing to destroy. In the web build, C++ exceptions are
// JavaScript's: a call made where a handler or a destructor waits for one goes out to JavaScript
// and back in, and inlined into main's try this loop made two such calls a frame. Here they are
// plain calls, and an exception still reaches that handler.
DRIFTMARK_NOINLINE void play(engine::Engine& game, Run& run) {
  do {
    game.wait_for_frame();
  } while (run.frame());
}

}  // namespace

int run_frames(std::unique_ptr<Run> run, bool /*follow_display: the window's presents say*/) {
  engine::Engine& game = run->engine();
  game.start();
  play(game, *run);
  return run->finish();
}

}  // namespace app
