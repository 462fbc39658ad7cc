#pragma once
// Run codes in the game as it plays (in a window or headless): the code of the game so far, made
// as its frames end, and a code's replay compared with its claim as its frames end.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "record/recording.hpp"
#include "runs/play.hpp"
#include "runs/run_code.hpp"

namespace runs {

// The game being played, as a code: its keys pass through input(), and every frame's state goes
// into the chain of its checks.
class LiveRun {
 public:
  LiveRun(engine::Input& keys, std::uint64_t seed, bool fullscreen, std::uint64_t data_hash);
  engine::Input& input() { return keys_; }
  // As each frame ends; `closed` when the window's close button ended it: that frame ran none
  // of its keys, and no replay plays it as the window did, so the code ends at the frame before.
  void frame_end(const engine::Engine& e, bool closed);
  // The code of the game from its first frame to the last one that ended; false when there is
  // none (no frame yet, or more than kMaxFrames).
  bool code(RunCode& out) const;
  // The best time the code holds.
  double best() const { return best_at_end_; }

 private:
  app::RecordingInput keys_;
  RunCode run_;  // seed, data, window mode; the checks of whole minutes
  HashChain chain_;
  BestSoFar best_;
  std::uint64_t frames_ = 0;  // the code's last frame
  std::uint64_t chain_at_end_ = 0;
  double best_at_end_ = 0;
};

// A code played back in the game: as each frame ends its check (if it has one) is compared, and
// at the end the frames and the best time.
class CodeReplay {
 public:
  explicit CodeReplay(RunCode run) : run_(std::move(run)) {}
  const RunCode& run() const { return run_; }
  void frame_end(const engine::Engine& e);
  // The first frame whose check differs; 0 while none has.
  std::uint64_t differs_at() const { return differs_at_; }
  // After the last frame: the verdict, as verify() gives it. `ended`: the game ended by itself
  // (not by the close button) in its last frame.
  Verdict verdict(bool ended) const;
  // The frames played so far.
  std::uint64_t frames() const { return frames_; }

 private:
  RunCode run_;
  HashChain chain_;
  BestSoFar best_;
  std::size_t next_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t differs_at_ = 0;
};

}  // namespace runs
