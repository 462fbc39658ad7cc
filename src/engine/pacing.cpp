#include "engine/pacing.hpp"

#include <cmath>

namespace engine {

int pacing_rate(double speed) {
  if (!(speed >= 1.0))
    return 1;  // also NaN
  if (speed > 1e6)
    return 1000000;
  return static_cast<int>(std::floor(speed));
}

std::int64_t Pacer::wait(Clock& clock, int rate) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  if (rate < 1)
    rate = 1;
  if (rate != rate_) {
    rate_ = rate;
    remainder_ = 0;
  }
  const std::int64_t now = clock.now_ns();
  if (!started_) {
    started_ = true;
    last_start_ = now;
    return now;
  }
  std::int64_t period = kSecond / rate;
  remainder_ += kSecond % rate;
  if (remainder_ >= rate) {
    remainder_ -= rate;
    ++period;
  }
  const std::int64_t deadline = last_start_ + period;
  if (now >= deadline) {
    // Late (or exactly on time): start now and measure the next period from here.
    last_start_ = now;
    if (now > deadline)
      remainder_ = 0;
    return now;
  }
  clock.sleep_until(deadline);
  last_start_ = deadline;
  return deadline;
}

}  // namespace engine
