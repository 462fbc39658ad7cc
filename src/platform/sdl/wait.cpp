#include "platform/sdl/wait.hpp"

#include <algorithm>

namespace platform::sdl {

std::int64_t SleepMargin::margin_ns() const {
  // A quarter more than the overshoot seen, for the sleeps that overshoot a little more.
  return std::clamp(estimate_ns_ + estimate_ns_ / 4, kMinNs, kMaxNs);
}

void SleepMargin::observe(std::int64_t asked_ns, std::int64_t took_ns) {
  const std::int64_t over = std::max<std::int64_t>(0, took_ns - asked_ns);
  if (over > estimate_ns_)
    estimate_ns_ = std::min(over, kMaxNs);
  else
    estimate_ns_ -= (estimate_ns_ - over) / 16;
}

void wait_until(std::int64_t deadline_ns, SleepMargin& margin, WaitOps& ops) {
  std::int64_t now = ops.now_ns();
  for (;;) {
    const std::int64_t left = deadline_ns - now - margin.margin_ns();
    if (left <= 0)
      break;
    const std::int64_t ask = std::min(left, kSleepSliceNs);
    ops.sleep_ns(ask);
    const std::int64_t after = ops.now_ns();
    margin.observe(ask, after - now);
    ops.pump();
    now = ops.now_ns();
  }
  while (ops.now_ns() < deadline_ns) {
  }
}

}  // namespace platform::sdl
