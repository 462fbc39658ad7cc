/*
 * Gathers key events into live sets as they arrive, and sample() copies these into the snapshot a
 * frame reads.
 */
#include "engine/keyboard.hpp"

namespace engine {

void Keyboard::key_down(int key) {
  if (!valid(key))
    return;
  const auto k = static_cast<std::size_t>(key);
  if (!down_[k]) {
    went_down_[k] = true;
    any_went_down_ = true;
  }
  down_[k] = true;
}

void Keyboard::key_up(int key) {
  if (!valid(key))
    return;
  down_[static_cast<std::size_t>(key)] = false;
}

void Keyboard::release_all() {
  // Presses already in went_down_ stay, so the next sample still reports them.
  down_.reset();
}

void Keyboard::sample() {
  held_ = down_;
  pressed_ = went_down_;
  any_pressed_ = any_went_down_;
  went_down_.reset();
  any_went_down_ = false;
}

}  // namespace engine
