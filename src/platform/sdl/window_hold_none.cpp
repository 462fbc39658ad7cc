#include "platform/sdl/window_hold.hpp"

// Windows and the browser: no X server to hold.

namespace platform::sdl {

bool needs_window_hold(SDL_Window*, SDL_Renderer*) {
  return false;
}

WindowHold::WindowHold(SDL_Window*) {}

WindowHold::~WindowHold() = default;

}  // namespace platform::sdl
