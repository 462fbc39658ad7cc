#include "app/replay.hpp"

#include "app/trace.hpp"

namespace app {

void RecordingInput::poll(std::uint64_t frame, engine::Keyboard& keyboard) {
  inner_.poll(frame, shadow_);
  shadow_.sample();
  for (int key = 0; key < engine::kKeyCount; ++key) {
    const auto k = static_cast<std::size_t>(key);
    const bool was_down = down_[k];
    const bool is_down = shadow_.held(key);
    const bool went_down = shadow_.pressed(key);
    if (was_down == is_down && !went_down)
      continue;
    auto deliver = [&](bool down) {
      if (down)
        keyboard.key_down(key);
      else
        keyboard.key_up(key);
      events_.push_back({frame, down ? KeyEvent::Kind::down : KeyEvent::Kind::up, key});
    };
    const bool goes_down = went_down || (!was_down && is_down);
    // A key that went down while it was already held must have been let go first.
    if (was_down && (goes_down || !is_down))
      deliver(false);
    if (goes_down)
      deliver(true);
    if (goes_down && !is_down)
      deliver(false);
    down_[k] = is_down;
  }
}

std::uint64_t FrameHash::of(const engine::Engine& engine) {
  if (frame_ != engine.frame()) {
    if (!format_ || !format_->of(engine.table()))
      format_.emplace(engine.table());
    hash_ = frame_hash(engine, scratch_, *format_);
    frame_ = engine.frame();
  }
  return hash_;
}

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
  full_ = !last && text_.size() + kFrameBytes > max_bytes_;
  if (closed)
    return full_;
  const bool due = last || full_ || frame % kCheckEvery == 0;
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
