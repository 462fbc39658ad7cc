#include "platform/headless/headless.hpp"

#include <algorithm>

namespace platform::headless {

void Audio::play(int sound, double, bool loop) {
  // A sound without samples is over as soon as it starts, looping or not: nothing to keep. (A
  // controller that restarts the music whenever it is not playing would otherwise add a loop
  // at every room start.)
  if (sounds_[static_cast<std::size_t>(sound)].length_ns <= 0)
    return;
  const std::int64_t now = clock_.now_ns();
  // Forget playbacks that have ended, so a long game keeps a short list: once a moment, as no
  // more end until the clock moves (a player touching hundreds of lines in one frame plays the
  // failure sound hundreds of times, which would otherwise cost the square of that).
  if (now != swept_ns_) {
    swept_ns_ = now;
    std::erase_if(playing_, [&](const Playback& p) {
      return !p.loop && now >= p.start_ns + sounds_[static_cast<std::size_t>(p.sound)].length_ns;
    });
  }
  playing_.push_back({sound, now, loop});
}

bool Audio::is_playing(int sound) {
  const std::int64_t now = clock_.now_ns();
  const std::int64_t length = sounds_[static_cast<std::size_t>(sound)].length_ns;
  return std::any_of(playing_.begin(), playing_.end(), [&](const Playback& p) {
    return p.sound == sound && (p.loop || now < p.start_ns + length);
  });
}

}  // namespace platform::headless
