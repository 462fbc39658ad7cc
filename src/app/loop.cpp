#include "app/loop.hpp"

namespace app {

int run_frames(std::unique_ptr<Run> run, bool /*follow_display: the window's presents say*/) {
  engine::Engine& game = run->engine();
  game.start();
  do {
    game.wait_for_frame();
  } while (run->frame());
  return run->finish();
}

}  // namespace app
