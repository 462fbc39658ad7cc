#pragma once
// Frame pacing: each frame begins one period after the previous one began.

#include <cstdint>

#include "engine/platform.hpp"

namespace engine {

// The whole part of the game speed that paces frames: at least 1, so a period is never longer
// than one second (speed 1.5 runs one frame a second).
int pacing_rate(double speed);

class Pacer {
 public:
  // Waits for the next frame's start and returns it. The period is 1e9 / rate nanoseconds, kept
  // exact by carrying the remainder, so 60 frames take exactly one second. A frame that starts
  // late starts the count afresh: later frames do not rush to catch up.
  std::int64_t wait(Clock& clock, int rate);

 private:
  bool started_ = false;
  std::int64_t last_start_ = 0;
  std::int64_t remainder_ = 0;  // carried nanosecond fraction, in units of 1/rate
  int rate_ = 0;
};

}  // namespace engine
