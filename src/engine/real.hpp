#pragma once
// Reals as the game's rules see them: doubles compared with a fixed tolerance, truth as "more than
// one half", and the text form used when a real is printed.

#include <string>

namespace engine {

// The comparison tolerance the game runs with. It is never changed at run time.
inline constexpr double kEpsilon = 1e-10;

// a == b within the tolerance.
constexpr bool real_eq(double a, double b) {
  const double d = a - b;
  return d <= kEpsilon && d >= -kEpsilon;
}
// a > b only when a exceeds b by more than the tolerance.
constexpr bool real_gt(double a, double b) {
  return a - b > kEpsilon;
}
constexpr bool real_lt(double a, double b) {
  return b - a > kEpsilon;
}

// A real counts as true when it is greater than 0.5.
constexpr bool is_true(double v) {
  return v > 0.5;
}

// The engine's `string`: a whole value prints like "%lld", anything else like "%.2f".
std::string real_to_string(double v);

}  // namespace engine
