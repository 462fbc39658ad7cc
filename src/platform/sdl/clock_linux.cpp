#include "platform/sdl/clock.hpp"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace platform::sdl {

Clock::Clock(Events* events) : events_(events) {
  // The kernel may otherwise stretch each sleep by 50 microseconds or more to batch wake-ups.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

Clock::~Clock() = default;

std::int64_t steady_now_ns() {
  // CLOCK_MONOTONIC itself, as the absolute sleeps below count it.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t Clock::now_ns() {
  return steady_now_ns();
}

void Clock::sleep_until_ns(std::int64_t deadline_ns) {
  // To the deadline itself: no time lost between reading the clock and falling asleep.
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadline_ns / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(deadline_ns % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace platform::sdl
