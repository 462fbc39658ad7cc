#pragma once
// Replays: the key events a run receives, recorded frame by frame, and written back out in the
// --input script format so that the same seed and the same events give the same run again.

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/keyboard.hpp"
#include "engine/platform.hpp"

namespace app {

// One key going down or up before the sampling of `frame` (counted from 1, like the trace).
struct RecordedKey {
  std::uint64_t frame = 1;
  bool down = true;
  int key = 0;

  bool operator==(const RecordedKey&) const = default;
};

// Wraps any input. Each poll lets the wrapped input deliver into a keyboard of its own, works out
// per key the shortest sequence of downs and ups with the same effect on the engine's keyboard
// (what is down now, and whether the key went down since the last frame), hands exactly that
// sequence to the engine's keyboard and records it. Repeats (a down for a key already down) and
// ups of keys already up change nothing and are not recorded.
class RecordingInput final : public engine::Input {
 public:
  explicit RecordingInput(engine::Input& inner) : inner_(inner) {}

  void poll(std::uint64_t frame, engine::Keyboard& keyboard) override;
  bool quit_requested() override;

  const std::vector<RecordedKey>& events() const { return events_; }
  // The frame in whose poll the wrapped input first asked to quit (the window's close button);
  // 0 if it never did. The script format has no event for it: a replay ends there by --frames.
  std::uint64_t quit_frame() const { return quit_frame_; }

 private:
  engine::Input& inner_;
  engine::Keyboard shadow_;
  std::bitset<engine::kKeyCount> down_;  // what the engine's keyboard has been told is down
  std::vector<RecordedKey> events_;
  std::uint64_t frame_ = 0;
  std::uint64_t quit_frame_ = 0;
};

// The --input script of a recorded run: "seed N", then one event a line in frame order. A down
// directly followed, for the same key and before the same frame, by its up is written as one
// "FRAME tap KEY", which the script reader turns back into exactly that down and up.
std::string to_script(std::uint64_t seed, const std::vector<RecordedKey>& events);

}  // namespace app
