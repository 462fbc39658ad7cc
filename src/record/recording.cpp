/*
 * Reduces what the wrapped input delivers in a frame to each key's net changes, and caches the
 * state's hash by frame number. RecordingInput compares its shadow keyboard with down_, then sends
 * and records each change in one lambda, so the recording matches what the engine was given.
 */
#include "record/recording.hpp"

#include "record/trace.hpp"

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
    // Pressed and let go within one frame: a key held before sends up, down, up, and a free one
    // down, up.
    if (goes_down && !is_down)
      deliver(false);
    down_[k] = is_down;
  }
}

std::uint64_t FrameHash::of(const engine::Engine& engine) {
  // State changed after the first call for a frame does not alter that frame's hash.
  if (frame_ != engine.frame()) {
    if (!format_ || !format_->of(engine.table()))
      format_.emplace(engine.table());
    hash_ = frame_hash(engine, scratch_, *format_);
    frame_ = engine.frame();
  }
  return hash_;
}

}  // namespace app
