#pragma once
// Keys as a person might press them, from a seeded generator: movement and focus often, held for
// a while; R seldom, so that runs grow long and the lines fast; P now and then. Never Escape. The
// soak test and the throughput benchmark play with it.

#include <cstdint>
#include <iterator>
#include <random>

#include "engine/keyboard.hpp"

namespace sim {

class RandomKeys {
 public:
  explicit RandomKeys(std::uint64_t seed) : rng_(seed) {}

  // The key events that land before the next frame's sampling.
  void before_frame(engine::Keyboard& keyboard) {
    static constexpr int kHeld[] = {'W',
                                    'A',
                                    'S',
                                    'D',
                                    engine::vk::up,
                                    engine::vk::down,
                                    engine::vk::left,
                                    engine::vk::right,
                                    engine::vk::space};
    const std::uint64_t r = rng_();
    if (r % 12 == 0) {
      const int key = kHeld[(r >> 8) % std::size(kHeld)];
      switch ((r >> 16) % 3) {
        case 0:
          keyboard.key_down(key);
          break;
        case 1:
          keyboard.key_up(key);
          break;
        default:
          tap(keyboard, key);
          break;
      }
    }
    if ((r >> 24) % 20'000 == 0)
      tap(keyboard, 'R');
    if ((r >> 40) % 5'000 == 0)
      tap(keyboard, 'P');
  }

 private:
  static void tap(engine::Keyboard& keyboard, int key) {
    keyboard.key_down(key);
    keyboard.key_up(key);
  }

  std::mt19937_64 rng_;
};

}  // namespace sim
