#include "platform/sdl/clock.hpp"

#include <chrono>
#include <thread>

#if defined(__linux__)
#include <sys/prctl.h>
#elif defined(_WIN32)
#include <windows.h>
// After windows.h, whose types it uses.
#include <timeapi.h>
#endif

namespace platform::sdl {

Clock::Clock(Events* events) : events_(events) {
#if defined(__linux__)
  // The kernel may otherwise stretch each sleep by 50 microseconds or more to batch wake-ups.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#elif defined(_WIN32)
  // Windows rounds sleeps up to its timer period, 15.6 ms unless asked for 1 ms.
  timeBeginPeriod(1);
#endif
}

Clock::~Clock() {
#if defined(_WIN32)
  timeEndPeriod(1);
#endif
}

std::int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t Clock::now_ns() {
  return steady_now_ns();
}

void Clock::sleep_until(std::int64_t deadline_ns) {
  wait_until(deadline_ns, margin_, *this);
}

void Clock::sleep_ns(std::int64_t ns) {
  std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

void Clock::pump() {
  if (events_ != nullptr)
    events_->pump();
}

}  // namespace platform::sdl
