/*
 * Recorder grows one text, header first, by each frame's events and the checks that are due;
 * Replay walks such checks with one index and keeps the first frame that differs. Both frame_end
 * methods count on being called once per frame, in order.
 */
#include "app/replay.hpp"

namespace app {

Recorder::Recorder(engine::Input& keys, std::uint64_t seed, bool fullscreen, bool hash_every_frame,
                   std::size_t max_bytes)
    : keys_(keys),
      hash_every_frame_(hash_every_frame),
      max_bytes_(max_bytes),
      text_(recording_header(seed, fullscreen)) {}

void Recorder::check(const Check& c) {
  append_check(text_, c);
  last_checked_ = c.frame;
}

bool Recorder::frame_end(const engine::Engine& engine, FrameHash& hash, bool last, bool closed) {
  const std::uint64_t frame = engine.frame();
  // The close button's frame ran none of its events: the check of the frame before is the last,
  // and comes before this frame's events.
  if (closed && last_hashed_.frame != 0 && last_checked_ != last_hashed_.frame)
    check(last_hashed_);
  append_events(text_, keys_.events());
  keys_.forget_events();
  // Tested before this frame's own check is added: kFrameBytes leaves room for that one, the next
  // frame's and the closing line.
  full_ = !last && text_.size() + kFrameBytes > max_bytes_;
  if (closed)
    return full_;
  const bool due = last || full_ || frame % kCheckEvery == 0;
  // Closed at frame 75 after the check at 60, a window's recording still gets a check for 74,
  // hashed here.
  if (due || hash_every_frame_)
    last_hashed_ = {frame, hash.of(engine)};
  if (due)
    check(last_hashed_);
  return full_;
}

std::string Recorder::finish(std::uint64_t frames) {
  return text_ + closing_line(frames);
}

void Replay::frame_end(const engine::Engine& engine, FrameHash& hash) {
  const std::uint64_t frame = engine.frame();
  // Checks must be in rising frame order.
  for (; next_ < checks_.size() && checks_[next_].frame <= frame; ++next_) {
    if (differs_at_ == 0 && checks_[next_].frame == frame && checks_[next_].hash != hash.of(engine))
      differs_at_ = frame;
  }
}

void Replay::game_over(const engine::Engine& engine, bool closed) {
  if (differs_at_ == 0 && engine.ended() && !closed && engine.frame() < last_frame_)
    differs_at_ = engine.frame();
}

}  // namespace app
