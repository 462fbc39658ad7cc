#pragma once
// Recordings and replays: the key events a run receives, recorded frame by frame and written
// back out as an input script (input_script.hpp) with checks of the run's state, so that the same
// seed and the same events give the same run and a replay finds where it does not.

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/input_script.hpp"
#include "app/trace.hpp"
#include "engine/engine.hpp"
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

// A run being recorded: its keys pass through input(), and as each frame ends its events and,
// every kCheckEvery frames and at the last, a check of its state go into the recording, which
// this class alone writes, from its first line to its closing line.
class Recorder {
 public:
  static constexpr std::uint64_t kCheckEvery = 60;
  // The most one frame can add: for each key an up and a tap, frame numbers of 20 digits, the
  // longest key name; two checks (the last one, and for the close button the one before);
  // the closing line.
  static constexpr std::size_t kEventLineBytes = 20 + sizeof " down " - 1 + 6 + 1;
  static constexpr std::size_t kCheckLineBytes = sizeof "# check  \n" - 1 + 20 + 16;
  static constexpr std::size_t kClosingLineBytes = sizeof "# recorded  frames\n" - 1 + 20;
  static constexpr std::size_t kFrameBytes =
      engine::kKeyCount * 2 * kEventLineBytes + 2 * kCheckLineBytes + kClosingLineBytes;

  // `fullscreen`: how the window started. `hash_every_frame`: in a window, where the close
  // button ends a frame before any of its events ran and a replay plays on past it, so that the
  // last check is the frame before. The recording is kept to `max_bytes`, what a replay reads:
  // the frame after which another might not fit is the last.
  Recorder(engine::Input& keys, std::uint64_t seed, bool fullscreen, bool hash_every_frame,
           std::size_t max_bytes);
  engine::Input& input() { return keys_; }
  // When each frame ends: `last` when the game stops after it, `closed` when the window's close
  // button ended it. True when the recording is full: this frame is its last, and the game must
  // stop.
  bool frame_end(const engine::Engine& engine, FrameHash& hash, bool last, bool closed);
  bool full() const { return full_; }
  // The whole recording of a run of `frames` frames, its closing line included.
  std::string finish(std::uint64_t frames);

 private:
  void check(const Check& c);

  RecordingInput keys_;
  bool hash_every_frame_;
  std::size_t max_bytes_;
  std::string text_;
  Check last_hashed_;
  std::uint64_t last_checked_ = 0;
  bool full_ = false;
};

// A recording played back: as each frame ends, its check (if it has one) is compared, and the
// replay ends where the recording ended.
class Replay {
 public:
  // `script` is a whole recording (whole_recording in input_script.hpp).
  explicit Replay(const Script& script)
      : checks_(script.checks), last_frame_(script.recorded_frames) {}
  // The recording's last frame: the replay's too.
  std::uint64_t last_frame() const { return last_frame_; }
  void frame_end(const engine::Engine& engine, FrameHash& hash);
  // After the last frame: a game that ended by itself (not by the close button) before the
  // recording's last frame went another way.
  void game_over(const engine::Engine& engine, bool closed);
  // The first frame whose check differs; 0 while none has.
  std::uint64_t differs_at() const { return differs_at_; }

 private:
  std::vector<Check> checks_;
  std::uint64_t last_frame_;
  std::size_t next_ = 0;
  std::uint64_t differs_at_ = 0;
};

}  // namespace app
