#pragma once
// Frame pacing: each frame begins one period after the previous one began; with presents that
// wait for the display's blank (--vsync), it may begin just after a blank instead.

#include <cstdint>
#include <vector>

#include "engine/platform.hpp"
#include "engine/refresh_lock.hpp"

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
  // The same on a display whose presents wait for its blank. While the display's rate is a
  // whole multiple k of `rate` (RefreshLock), the frame begins once the previous picture has
  // been shown k times, presenting it again as needed; otherwise, and whenever the display
  // cannot keep that up, it begins by the clock as above.
  std::int64_t wait(Clock& clock, Vsync& vsync, int rate);

  const RefreshLock& refresh() const { return lock_; }

 private:
  // The clock's wait, once started.
  std::int64_t wait_for_clock(Clock& clock, int rate);
  void take_presents(Vsync& vsync);
  // Shows the picture again, back to back, to measure the refresh; stops in time for `until`.
  void probe(Clock& clock, Vsync& vsync, std::int64_t until);

  bool started_ = false;
  std::int64_t last_start_ = 0;
  std::int64_t remainder_ = 0;  // carried nanosecond fraction, in units of 1/rate
  int rate_ = 0;

  RefreshLock lock_;
  bool stopped_waiting_ = false;
  std::vector<Present> presents_;
};

}  // namespace engine
