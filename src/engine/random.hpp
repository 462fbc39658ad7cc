#pragma once
// The engine's random sequence: xoshiro256** seeded through splitmix64. Defined bit for bit here,
// so a seed gives the same sequence with every compiler and standard library.

#include <array>
#include <cstdint>

namespace engine {

// A seed from the system's entropy, for runs that are not asked to repeat.
std::uint64_t entropy_seed();

class Random {
 public:
  explicit Random(std::uint64_t seed = 0) { seed_with(seed); }
  void seed_with(std::uint64_t seed);
  std::uint64_t next_u64();
  // Uniform over [0, 1) with 53 random bits.
  double next_unit();
  // Uniform over [0, n) for n > 0 (n * a unit value, which never rounds up to n).
  double next_real(double n) { return next_unit() * n; }
  // The generator's state, for what checks a run frame by frame.
  const std::array<std::uint64_t, 4>& state() const { return s_; }

 private:
  std::array<std::uint64_t, 4> s_{};
};

}  // namespace engine
