#pragma once
// A run's keys as they are recorded: the shortest downs and ups that have the same effect
// (RecordingInput), and the frame's hash that a recording's checks hold (FrameHash).

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/keyboard.hpp"
#include "engine/platform.hpp"
#include "record/input_script.hpp"
#include "record/trace.hpp"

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
  // Lets go of the events recorded so far (a recorder that has written them out).
  void forget_events() { events_.clear(); }

 private:
  engine::Input& inner_;
  engine::Keyboard shadow_;
  std::bitset<engine::kKeyCount> down_;  // what the engine's keyboard has been told is down
  std::vector<KeyEvent> events_;
};

// The frame's hash (frame_hash in trace.hpp), worked out at most once a frame for the recorder
// and the replay together.
class FrameHash {
 public:
  std::uint64_t of(const engine::Engine& engine);

 private:
  std::uint64_t frame_ = 0;
  std::uint64_t hash_ = 0;
  std::string scratch_;
  std::optional<TraceFormat> format_;
};

}  // namespace app
