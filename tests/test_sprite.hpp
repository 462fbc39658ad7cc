#pragma once
// The canvas tests' sprite: small enough to check pixel by pixel, with every pixel its own colour
// so a pixel drawn from the wrong place shows, and the alphas a blend must get right.

#include <cstdint>

#include "engine/resources.hpp"

namespace sim {

// 5x3 pixels, each its own colour, some half transparent, one fully; its origin inside it.
inline engine::Sprite test_sprite() {
  engine::Sprite s;
  s.name = "spr_test";
  s.image = {5, 3, {}};
  for (int i = 0; i < 15; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 17);
    const std::uint8_t alpha = i % 4 == 0 ? 128 : i == 7 ? 0 : 255;
    s.image.rgba.insert(s.image.rgba.end(), {v, static_cast<std::uint8_t>(255 - v),
                                             static_cast<std::uint8_t>(i * 5), alpha});
  }
  s.xorigin = 2;
  s.yorigin = 1;
  return s;
}

}  // namespace sim
