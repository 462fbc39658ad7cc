#pragma once
// Colours are 24-bit integers: red in the low byte, green in the middle byte, blue in the high
// byte.

#include <cstdint>
#include <cstring>

#include "engine/inlining.hpp"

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
DRIFTMARK_NOINLINE inline Colour merge_color_now(Colour c1, Colour c2, double amount) {
  const float t = static_cast<float>(amount);
  auto channel = [t](int a, int b) {
    float mixed = static_cast<float>(a) * (1.0f - t) + static_cast<float>(b) * t;
    // Held to a byte before rounding, which gives the same ends: below -0.5 and above 255.5 round
    // beyond the byte anyway, and what lies between rounds to 0 or 255.
    if (!(mixed >= 0.0f))
      mixed = 0.0f;  // also catches NaN
    if (mixed > 255.0f)
      mixed = 255.0f;
    // Rounded by adding 2^23, where a float's last bit is the units: the addition itself rounds,
    // to nearest with ties to even, and the low byte of the sum's bits is the channel. Neither a
    // library call nor a conversion to int (which WebAssembly tests for a trap).
    const float sum = mixed + 8388608.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    return static_cast<int>(bits & 0xFFu);
  };
  return make_colour(channel(colour_red(c1), colour_red(c2)),
                     channel(colour_green(c1), colour_green(c2)),
                     channel(colour_blue(c1), colour_blue(c2)));
}

// The same, given again without the arithmetic when the values are the last merge's (the
// arithmetic out of line, so that the usual case needs few registers). A tint merged toward a
// target at every step comes as near it as the rounding lets it (the steps round to nothing), and
// from then on each step merges the same values to the same colour.
inline Colour merge_color(Colour c1, Colour c2, double amount) {
  struct Merge {
    Colour c1, c2;
    std::uint64_t amount;  // the bits, so that 0 and -0 are two values
    Colour merged;
  };
  static thread_local Merge last{0, 0, 0, 0};  // black with black by 0 is black
  std::uint64_t bits;  // std::bit_cast, which emscripten's C++ library does not have
  std::memcpy(&bits, &amount, sizeof bits);
  if (c1 != last.c1 || c2 != last.c2 || bits != last.amount)
    last = {c1, c2, bits, merge_color_now(c1, c2, amount)};
  return last.merged;
}

}  // namespace engine
