/*
 * Expands a seed into four state words and steps them to give integers and unit doubles.
 */
#include "engine/random.hpp"

#include <random>

namespace engine {

namespace {
std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}
}  // namespace

std::uint64_t entropy_seed() {
  std::random_device rd;
  return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
}

void Random::seed_with(std::uint64_t seed) {
  // Each call advances seed, so the four words differ and cannot all be zero, a state that would
  // yield only zeros.
  for (auto& word : s_)
    word = splitmix64(seed);
}

std::uint64_t Random::next_u64() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double Random::next_unit() {
  // Keeps the top 53 bits, which a double holds exactly, so the largest result is 1 - 2^-53.
  return static_cast<double>(next_u64() >> 11) * 0x1.0p-53;
}

}  // namespace engine
