#include "platform/sdl/clock.hpp"
#include "platform/sdl/clock_library.hpp"

// The browser's clock: the C++ library's steady clock, and its relative sleep.

namespace platform::sdl {

Clock::Clock(Events* events) : events_(events) {}

Clock::~Clock() = default;

std::int64_t steady_now_ns() {
  return library_now_ns();
}

std::int64_t Clock::now_ns() {
  return steady_now_ns();
}

void Clock::sleep_until_ns(std::int64_t deadline_ns) {
  const std::int64_t left = deadline_ns - now_ns();
  if (left > 0)
    library_sleep_ns(left);
}

}  // namespace platform::sdl
