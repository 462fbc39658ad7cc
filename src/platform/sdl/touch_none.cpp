// A desktop window has no touch controls of the page's: they never hold a key.
#include "platform/sdl/touch.hpp"

namespace platform::sdl {

bool touch_keys(keys::KeySet&) {
  return false;
}

}  // namespace platform::sdl
