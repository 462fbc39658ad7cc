// Built only by tests/check_layers.sh, which expects it to fail: a handler's library sees the
// engine and the game's names, not the platform.
#include "platform/sdl/canvas.hpp"
