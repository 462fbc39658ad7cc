#include "app/replay.hpp"

#include <algorithm>

#include "platform/headless/headless.hpp"

namespace app {

void RecordingInput::poll(std::uint64_t frame, engine::Keyboard& keyboard) {
  frame_ = frame;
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
      events_.push_back({frame, down, key});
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

bool RecordingInput::quit_requested() {
  const bool quit = inner_.quit_requested();
  if (quit && quit_frame_ == 0)
    quit_frame_ = frame_;
  return quit;
}

std::string to_script(std::uint64_t seed, const std::vector<RecordedKey>& recorded) {
  std::vector<RecordedKey> events = recorded;
  std::stable_sort(events.begin(), events.end(),
                   [](const RecordedKey& a, const RecordedKey& b) { return a.frame < b.frame; });
  std::string out = "seed " + std::to_string(seed) + "\n";
  std::vector<bool> written(events.size(), false);
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (written[i])
      continue;
    const RecordedKey& e = events[i];
    const char* action = e.down ? "down" : "up";
    if (e.down) {
      // The same key's next event, if it comes before the same frame.
      for (std::size_t j = i + 1; j < events.size() && events[j].frame == e.frame; ++j) {
        if (events[j].key != e.key)
          continue;
        if (!events[j].down) {
          written[j] = true;
          action = "tap";
        }
        break;
      }
    }
    out += std::to_string(e.frame);
    out += ' ';
    out += action;
    out += ' ';
    out += platform::headless::key_name(e.key);
    out += '\n';
  }
  return out;
}

}  // namespace app
