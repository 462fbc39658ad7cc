#pragma once
// Keyboard state as the frame sees it: the keys held at sampling, and the keys pressed since the
// previous sampling. Key events arrive in between from the platform, in order.

#include <bitset>

namespace engine {

inline constexpr int kKeyCount = 256;
// The lowest code that has Key Press events: the codes below are the mouse buttons' (and unused).
inline constexpr int kFirstKeyPressCode = 8;

// Virtual-key codes the game uses.
namespace vk {
inline constexpr int escape = 27;
inline constexpr int space = 32;
inline constexpr int left = 37;
inline constexpr int up = 38;
inline constexpr int right = 39;
inline constexpr int down = 40;
}  // namespace vk

class Keyboard {
 public:
  // A key event from the platform. A down event for a key that is already down is a repeat and
  // presses nothing.
  void key_down(int key);
  void key_up(int key);
  // Lets go of every key (the window lost focus); no key stays held.
  void release_all();

  // Takes the frame's snapshot: held = keys down now; pressed = keys that went down since the
  // previous sample (even if they are up again by now). Most frames no key changed: the
  // snapshot stands, and nothing pressed stays nothing pressed.
  void sample() {
    if (down_changed_) {
      held_ = down_;
      down_changed_ = false;
    }
    if (any_went_down_ || any_pressed_) {
      pressed_ = went_down_;
      any_pressed_ = any_went_down_;
      went_down_.reset();
      any_went_down_ = false;
    }
  }

  bool held(int key) const { return valid(key) && held_[static_cast<std::size_t>(key)]; }
  bool pressed(int key) const { return valid(key) && pressed_[static_cast<std::size_t>(key)]; }
  bool any_pressed() const { return any_pressed_; }

 private:
  static bool valid(int key) { return key >= 0 && key < kKeyCount; }
  std::bitset<kKeyCount> down_;       // live state between samples
  std::bitset<kKeyCount> went_down_;  // presses since the last sample
  std::bitset<kKeyCount> held_;       // this frame's snapshot
  std::bitset<kKeyCount> pressed_;
  bool any_went_down_ = false;  // went_down_.any()
  bool any_pressed_ = false;    // pressed_.any()
  bool down_changed_ = false;   // down_ may differ from held_
};

}  // namespace engine
