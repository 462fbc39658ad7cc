#pragma once
// The page's touch controls (web/touch.js) as one more pad: the keys they hold, read at each
// pump and combined with the keyboard's and the pads' like any pad's. A desktop has none.

#include "platform/keys/pad_keys.hpp"

namespace platform::sdl {

// The touch controls' own id among the key sources, apart from SDL's pads (0 and up).
inline constexpr int kTouchPadId = -2;

// The keys the touch controls hold now, in `keys`; false (and `keys` left alone) when they are
// as at the last call.
bool touch_keys(keys::KeySet& keys);

}  // namespace platform::sdl
