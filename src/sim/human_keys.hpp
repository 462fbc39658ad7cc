#pragma once
// Key events as a person plays: a movement key or the focus key goes down or up at random moments,
// `changes_per_second` of them a second on average, and now and then R restarts the run. Sized
// like real play, for the run code's tests and its size benchmark.

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "engine/keyboard.hpp"
#include "record/input_script.hpp"

namespace sim {

inline std::vector<app::KeyEvent> human_keys(std::uint64_t seed, std::uint64_t frames,
                                             double changes_per_second) {
  static constexpr int kKeys[] = {'W', 'A', 'S', 'D', engine::vk::space};
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> chance(0, 1);
  bool down[std::size(kKeys)] = {};
  std::vector<app::KeyEvent> events;
  for (std::uint64_t frame = 1; frame <= frames; ++frame) {
    if (chance(rng) < changes_per_second / 60) {
      const std::size_t k = rng() % std::size(kKeys);
      events.push_back(
          {frame, down[k] ? app::KeyEvent::Kind::up : app::KeyEvent::Kind::down, kKeys[k]});
      down[k] = !down[k];
    }
    if (chance(rng) < 1.0 / 600)
      events.push_back({frame, app::KeyEvent::Kind::tap, 'R'});
  }
  return events;
}

}  // namespace sim
