#pragma once
// Colours are 24-bit integers: red in the low byte, green in the middle byte, blue in the high
// byte.

#include <cmath>
#include <cstdint>

namespace engine {

using Colour = std::int32_t;

inline constexpr Colour c_black = 0x000000;
inline constexpr Colour c_gray = 0x808080;
inline constexpr Colour c_blue = 0xFF0000;
inline constexpr Colour c_white = 0xFFFFFF;

constexpr int colour_red(Colour c) {
  return c & 0xFF;
}
constexpr int colour_green(Colour c) {
  return (c >> 8) & 0xFF;
}
constexpr int colour_blue(Colour c) {
  return (c >> 16) & 0xFF;
}
constexpr Colour make_colour(int r, int g, int b) {
  return r | (g << 8) | (b << 16);
}

// Per channel c1 * (1 - t) + c2 * t in single precision, t taken as a float, rounded to nearest
// with ties to even. Out-of-range results are clamped to a byte.
inline Colour merge_color(Colour c1, Colour c2, double amount) {
  const float t = static_cast<float>(amount);
  auto channel = [t](int a, int b) {
    const float mixed = static_cast<float>(a) * (1.0f - t) + static_cast<float>(b) * t;
    float r = std::nearbyint(mixed);
    if (!(r >= 0.0f))
      r = 0.0f;  // also catches NaN
    if (r > 255.0f)
      r = 255.0f;
    return static_cast<int>(r);
  };
  return make_colour(channel(colour_red(c1), colour_red(c2)),
                     channel(colour_green(c1), colour_green(c2)),
                     channel(colour_blue(c1), colour_blue(c2)));
}

}  // namespace engine
