/*
 * Follows a game frame by frame, either to make its run code or to test one. Both classes feed
 * each ended frame to a hash chain and a best-time counter, so frame_end must see the frames in
 * order, with none left out.
 */
#include "runs/in_game.hpp"

namespace runs {

LiveRun::LiveRun(engine::Input& keys, std::uint64_t seed, bool fullscreen, std::uint64_t data_hash)
    : keys_(keys) {
  run_.seed = seed;
  run_.fullscreen = fullscreen;
  run_.data_hash = data_hash;
}

void LiveRun::frame_end(const engine::Engine& e, bool closed) {
  if (closed)
    return;
  chain_.add(e);
  best_.frame_ended(e);
  frames_ = e.frame();
  chain_at_end_ = chain_.value();
  best_at_end_ = best_.best();
  if (frames_ % kCheckEvery == 0 && frames_ <= kMaxFrames)
    run_.checks.push_back({frames_, chain_at_end_});
}

bool LiveRun::code(RunCode& out) const {
  if (frames_ == 0 || frames_ > kMaxFrames)
    return false;
  out = run_;
  out.frames = frames_;
  out.best = best_at_end_;
  // When the last frame already has its check, a second would have a gap of zero, which decode
  // refuses.
  if (out.checks.empty() || out.checks.back().frame != frames_)
    out.checks.push_back({frames_, chain_at_end_});
  // Keys can already be recorded for a frame that has not ended or was closed; those stay out.
  for (const app::KeyEvent& k : keys_.events()) {
    if (k.frame > frames_)
      break;
    out.events.push_back(k);
  }
  return true;
}

void CodeReplay::frame_end(const engine::Engine& e) {
  frames_ = e.frame();
  chain_.add(e);
  best_.frame_ended(e);
  for (; next_ < run_.checks.size() && run_.checks[next_].frame <= frames_; ++next_) {
    if (differs_at_ == 0 && run_.checks[next_].frame == frames_ &&
        run_.checks[next_].hash != chain_.value())
      differs_at_ = frames_;
  }
}

Verdict CodeReplay::verdict(bool ended) const {
  Verdict v;
  v.frames = frames_;
  v.best = best_.best();
  v.differs_at = differs_at_;
  // A game that ended by itself too early counts as a difference, while one merely stopped gets
  // the "stopped" reason below.
  if (differs_at_ == 0 && ended && frames_ < run_.frames)
    v.differs_at = frames_;
  if (v.differs_at != 0)
    v.reason = "differs at frame " + std::to_string(v.differs_at);
  else if (frames_ < run_.frames)
    v.reason = "stopped at frame " + std::to_string(frames_) + " of " + std::to_string(run_.frames);
  else if (v.best != run_.best)
    v.reason = "best time differs";
  else
    v.verified = true;
  return v;
}

}  // namespace runs
