#include "platform/sdl/display_loss.hpp"

// Windows and the browser: no connection to watch, so the display is never lost.

namespace platform::sdl {

bool watch_display_loss(SDL_Window*) {
  return false;
}

bool display_lost() {
  return false;
}

}  // namespace platform::sdl
