#pragma once
// One game pad as the game's own keys: the d-pad and the left stick are the arrows, the south
// button, the right shoulder and the right trigger are Space (focus), Start is R (restart), and
// Back with Start is Escape (quit). Nothing here knows SDL; the SDL side reads the pad into a
// PadState and asks which keys it holds.

#include <array>
#include <bitset>
#include <cstdint>

#include "engine/keyboard.hpp"

namespace platform::keys {

using KeySet = std::bitset<engine::kKeyCount>;

// Buttons by their place on the pad, not by their label: `south` is A on an Xbox pad, Cross on a
// PlayStation one and B on a Nintendo one.
enum class PadButton {
  south,
  east,
  west,
  north,
  back,
  guide,
  start,
  left_stick,
  right_stick,
  left_shoulder,
  right_shoulder,
  dpad_up,
  dpad_down,
  dpad_left,
  dpad_right,
};
inline constexpr int kPadButtonCount = 15;

// Sticks run from -32768 to 32767 (y grows downwards), triggers from 0 to 32767.
enum class PadAxis { left_x, left_y, right_x, right_y, left_trigger, right_trigger };
inline constexpr int kPadAxisCount = 6;

struct PadState {
  std::bitset<kPadButtonCount> buttons;
  std::array<int, kPadAxisCount> axes{};

  bool button(PadButton b) const { return buttons[static_cast<std::size_t>(b)]; }
  void set_button(PadButton b, bool down) { buttons[static_cast<std::size_t>(b)] = down; }
  int axis(PadAxis a) const { return axes[static_cast<std::size_t>(a)]; }
  void set_axis(PadAxis a, int value) { axes[static_cast<std::size_t>(a)] = value; }
};

// An analogue control counts as pushed from 40 % of its travel and as let go below 30 %. With a
// stick pushed all the way, 40 % on each axis splits its circle into eight nearly equal sectors
// (a diagonal from 23.6 degrees off an axis; an exact eighth would be 22.5), and the gap between
// the two thresholds keeps a stick resting near one of them from flickering.
inline constexpr int kAxisOn = 13107;  // 40 % of 32767
inline constexpr int kAxisOff = 9830;  // 30 %

class PadKeys {
 public:
  // The pad's controls are now `state`: the game keys it holds from here on.
  const KeySet& update(const PadState& state);
  // The window lost the focus: the pad holds nothing, and a key that the pad still holds
  // comes back only after the pad has let go of it (as a key held on the keyboard must be
  // pressed again).
  void release_all();
  const KeySet& held() const { return held_; }

 private:
  // Past the "on" threshold until back inside the "off" one.
  struct Latch {
    bool on = false;
    bool update(int value);
  };
  Latch stick_left_, stick_right_, stick_up_, stick_down_, trigger_;
  KeySet wanted_;    // what the controls ask for now
  KeySet released_;  // let go on focus loss and still held on the pad since
  KeySet held_;
};

}  // namespace platform::keys
