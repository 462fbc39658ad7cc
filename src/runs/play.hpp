#pragma once
// Playing a run headless, in process: the seed and keys of a code or a recording on the game's
// data, frame by frame, with the check hashes and the best time worked out as the game itself
// works them out while it is played.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/engine.hpp"
#include "engine/resources.hpp"
#include "record/input_script.hpp"
#include "record/recording.hpp"
#include "record/run_clock.hpp"
#include "runs/digest.hpp"

namespace runs {

// The best time in a run so far: the longest of the runs that ended (a restart, the game's end)
// and the one still going, as the game's RunClock counts them; 0 before any.
class BestSoFar {
 public:
  void frame_ended(const engine::Engine& e) {
    if (const auto s = clock_.frame_ended(e); s && *s > ended_)
      ended_ = *s;
  }
  double best() const {
    const double going = clock_.unfinished().value_or(0);
    return going > ended_ ? going : ended_;
  }

 private:
  app::RunClock clock_;
  double ended_ = 0;
};

// Whether a frame gets a check in a code: every kCheckEvery-th, and the last.
bool checked_frame(std::uint64_t frame, std::uint64_t last);

// A code's check is not one frame's state but the chain of every frame's up to it: each frame's
// words (frame_words in digest.hpp), the chain's value before them first, go through word_hash,
// so that a difference in any frame, even one that a restart wipes out before the next check,
// shows in every check after.
class HashChain {
 public:
  void add(const engine::Engine& e) {
    // The words first: they may move the buffer that the hash then reads.
    const std::size_t n = frame_words(e, value_, words_);
    value_ = word_hash(words_.data(), n);
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0;
  std::vector<std::uint64_t> words_;
};

struct Played {
  std::uint64_t frames = 0;        // frames played
  std::uint64_t differs_at = 0;    // the first frame that is not as `expected` says, 0 for none
  double best = 0;                 // the best time over the frames played
  std::vector<app::Check> checks;  // the code's checks of the frames played
};

// What a run played is compared with: a code's checks (chains), a recording's (frames' hashes).
struct Expected {
  const std::vector<app::Check>* chains = nullptr;
  const std::vector<app::Check>* frames = nullptr;
};

// Plays frames 1..`frames` (or fewer: it stops at the first difference) from `seed` in the window
// mode `fullscreen`, with `events`, comparing each check of `expected` (ascending frames) as its
// frame ends. A game that ends by itself before `frames` differs at the frame it ended in.
// `each_frame`, if given, sees every frame as it ends (a trace, a picture).
Played play(const engine::GameData& data, std::uint64_t seed, bool fullscreen,
            const std::vector<app::KeyEvent>& events, std::uint64_t frames, Expected expected,
            const std::function<void(const engine::Engine&)>& each_frame = {});

}  // namespace runs
