/*
 * Sleeps in slices towards a deadline and spins the last stretch, each slice's oversleep adjusting
 * the margin between the two.
 */
#include "platform/sdl/wait.hpp"

#include <algorithm>

namespace platform::sdl {

void SleepMargin::observe(std::int64_t asked_ns, std::int64_t woke_ns) {
  recent_[next_] = std::max<std::int64_t>(0, woke_ns - asked_ns);
  next_ = (next_ + 1) % kWindow;
  std::array<std::int64_t, kWindow> sorted = recent_;
  // 64 * 95 / 100 is 60 in whole numbers, which leaves three larger oversleeps above it.
  const std::size_t p95 = kWindow * 95 / 100;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(p95), sorted.end());
  const std::int64_t over = sorted[p95];
  // 200,000 ns over gives 250,000; 800,000 would give 1,000,000 and is cut to 600,000.
  margin_ns_ = std::clamp(over + over / 4, kMinNs, kMaxNs);
}

void wait_until(std::int64_t deadline_ns, SleepMargin& margin, WaitOps& ops) {
  std::int64_t now = ops.now_ns();
  for (;;) {
    const std::int64_t left = deadline_ns - now - margin.margin_ns();
    if (left <= 0)
      break;
    const std::int64_t until = now + std::min(left, kSleepSliceNs);
    ops.sleep_until_ns(until);
    // Measured before the pump, so time spent on events does not count as oversleep.
    margin.observe(until, ops.now_ns());
    ops.pump();
    now = ops.now_ns();
  }
  while (ops.now_ns() < deadline_ns) {
  }
}

}  // namespace platform::sdl
