/*
 * Records key events as live state, which sample() later turns into the frame's snapshot.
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
  down_changed_ = true;
}

void Keyboard::key_up(int key) {
  if (!valid(key))
    return;
  // went_down_ stays set, so a tap between two samples still counts as pressed.
  down_[static_cast<std::size_t>(key)] = false;
  down_changed_ = true;
}

void Keyboard::release_all() {
  down_.reset();
  down_changed_ = true;
}

}  // namespace engine
