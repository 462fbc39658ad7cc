#pragma once
// Recordings and replays: the key events a run receives, recorded frame by frame and written
// back out as an input script (input_script.hpp) with checks of the run's state, so that the same
// seed and the same events give the same run and a replay finds where it does not.

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/keyboard.hpp"
#include "engine/platform.hpp"
#include "record/input_script.hpp"
#include "record/recording.hpp"

namespace app {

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
