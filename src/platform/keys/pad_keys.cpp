#include "platform/keys/pad_keys.hpp"

namespace platform::keys {

namespace {

constexpr int kR = 'R';

}  // namespace

bool PadKeys::Latch::update(int value) {
  on = on ? value >= kAxisOff : value >= kAxisOn;
  return on;
}

const KeySet& PadKeys::update(const PadState& s) {
  using B = PadButton;
  using A = PadAxis;
  // The stick's negative side is measured as a positive push, so that -32768 is a full push.
  const int x = s.axis(A::left_x), y = s.axis(A::left_y);
  const bool left = stick_left_.update(-x), right = stick_right_.update(x);
  const bool up = stick_up_.update(-y), down = stick_down_.update(y);
  const bool trigger = trigger_.update(s.axis(A::right_trigger));

  wanted_.reset();
  wanted_[engine::vk::left] = s.button(B::dpad_left) || left;
  wanted_[engine::vk::right] = s.button(B::dpad_right) || right;
  wanted_[engine::vk::up] = s.button(B::dpad_up) || up;
  wanted_[engine::vk::down] = s.button(B::dpad_down) || down;
  wanted_[engine::vk::space] = s.button(B::south) || s.button(B::right_shoulder) || trigger;
  // Quitting takes two buttons, so that no single button ends the game by accident.
  const bool back = s.button(B::back), start = s.button(B::start);
  wanted_[engine::vk::escape] = start && back;
  wanted_[kR] = start && !back;

  released_ &= wanted_;
  held_ = wanted_ & ~released_;
  return held_;
}

void PadKeys::release_all() {
  released_ = wanted_;
  held_.reset();
}

}  // namespace platform::keys
