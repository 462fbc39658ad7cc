// A run proves itself by being played: its seed and keys on the same data give every check hash,
// the frames and the best time it claims, or it is not the run it claims to be.

#include "runs/play.hpp"
#include "runs/run_code.hpp"

namespace runs {

Verdict verify(const RunCode& run, const engine::GameData& data, std::uint64_t data_hash) {
  Verdict v;
  if (run.data_hash != data_hash) {
    v.reason = "another game data";
    return v;
  }
  const Played p =
      play(data, run.seed, run.fullscreen, run.events, run.frames, {.chains = &run.checks});
  v.frames = p.frames;
  v.best = p.best;
  v.differs_at = p.differs_at;
  if (p.differs_at != 0)
    v.reason = "differs at frame " + std::to_string(p.differs_at);
  else if (p.best != run.best)
    v.reason = "best time differs";
  else
    v.verified = true;
  return v;
}

bool from_recording(const app::Script& recording, const engine::GameData& data,
                    std::uint64_t data_hash, RunCode& out, std::string& error) {
  out = RunCode{};
  if (recording.checks.empty()) {
    error = "the recording has no check line to end its code at";
    return false;
  }
  // The last check is the last frame that any replay plays as the game did (after the close
  // button, the frame before the closing one).
  const std::uint64_t frames = recording.checks.back().frame;
  if (frames > kMaxFrames) {
    error = "the recording is longer than " + std::to_string(kMaxFrames) + " frames";
    return false;
  }
  for (const app::KeyEvent& e : recording.events) {
    if (e.frame > frames)
      break;
    out.events.push_back(e);
  }
  out.fullscreen = recording.fullscreen.value_or(false);
  const Played p =
      play(data, recording.seed, out.fullscreen, out.events, frames, {.frames = &recording.checks});
  if (p.differs_at != 0) {
    error = "the recording does not replay to itself: it differs at frame " +
            std::to_string(p.differs_at);
    out = RunCode{};
    return false;
  }
  out.seed = recording.seed;
  out.data_hash = data_hash;
  out.frames = frames;
  out.best = p.best;
  out.checks = p.checks;
  return true;
}

}  // namespace runs
