// The page's touch controls hand over what they hold as bits of one number
// (Module.driftmarkTouchKeys, web/touch.js): the stick's four arrows, the focus, the restart and
// the quit, the keys a pad's d-pad, south button, Start and Back with Start give. The number is
// read at each pump, so a touch reaches the game at the frame's sampling as a pad's button does.
#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>

#include "platform/sdl/touch.hpp"

namespace platform::sdl {

namespace {

// Each read is counted, so that the page holds a button's key until the game has seen it (a
// frame may be a second away, after a touch of a line).
EM_JS(int, page_touch_keys, (), {
  Module.driftmarkTouchReads = (Module.driftmarkTouchReads | 0) + 1;
  return (Module.driftmarkTouchKeys | 0) & 127;
});

// Bit i of the page's number is this key. Do not reorder: web/touch.js names the same bits.
constexpr std::array<int, 7> kTouchBits = {engine::vk::left,  engine::vk::up,    engine::vk::right,
                                           engine::vk::down,  engine::vk::space, 'R',
                                           engine::vk::escape};

int last_bits = 0;

}  // namespace

bool touch_keys(keys::KeySet& keys) {
  const int bits = page_touch_keys();
  if (bits == last_bits)
    return false;
  last_bits = bits;
  keys.reset();
  for (std::size_t i = 0; i < kTouchBits.size(); ++i) {
    if ((bits >> i & 1) != 0)
      keys.set(static_cast<std::size_t>(kTouchBits[i]));
  }
  return true;
}

}  // namespace platform::sdl
