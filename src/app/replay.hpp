#pragma once
// Replays: the key events a run receives, recorded frame by frame, to be written back out as an
// input script (input_script.hpp) so that the same seed and the same events give the same run.

#include <bitset>
#include <cstdint>
#include <vector>

#include "app/input_script.hpp"
#include "engine/keyboard.hpp"
#include "engine/platform.hpp"

namespace app {

// Wraps any input. Each poll lets the wrapped input deliver into a keyboard of its own, works out
// per key the shortest sequence of downs and ups with the same effect on the engine's keyboard
// (what is down now, and whether the key went down since the last frame), hands exactly that
// sequence to the engine's keyboard and records it. Repeats (a down for a key already down) and
// ups of keys already up change nothing and are not recorded.
class RecordingInput final : public engine::Input {
 public:
  explicit RecordingInput(engine::Input& inner) : inner_(inner) {}

  void poll(std::uint64_t frame, engine::Keyboard& keyboard) override;
  // The close button passes through; the script format has no event for it, so a replay ends
  // there by --frames.
  bool quit_requested() override { return inner_.quit_requested(); }

  // Only downs and ups, in the order handed on (to_script writes a down and its up as a tap).
  const std::vector<KeyEvent>& events() const { return events_; }

 private:
  engine::Input& inner_;
  engine::Keyboard shadow_;
  std::bitset<engine::kKeyCount> down_;  // what the engine's keyboard has been told is down
  std::vector<KeyEvent> events_;
};

}  // namespace app
