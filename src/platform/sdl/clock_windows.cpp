#include "platform/sdl/clock.hpp"
#include "platform/sdl/clock_library.hpp"

#include <windows.h>
// After windows.h, whose types it uses.
#include <timeapi.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform::sdl {

Clock::Clock(Events* events) : events_(events) {
  // Windows rounds sleeps up to its timer period, 15.6 ms unless asked for 1 ms.
  timeBeginPeriod(1);
  // A high-resolution waitable timer (Windows 10 1803 and later) ends a sleep within a fraction
  // of a millisecond of its due time, where the 1 ms period ends it up to a millisecond late;
  // elsewhere the plain sleep.
  timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                  TIMER_ALL_ACCESS);
}

Clock::~Clock() {
  if (timer_ != nullptr)
    CloseHandle(timer_);
  timeEndPeriod(1);
}

std::int64_t steady_now_ns() {
  return library_now_ns();
}

std::int64_t Clock::now_ns() {
  return steady_now_ns();
}

void Clock::sleep_until_ns(std::int64_t deadline_ns) {
  const std::int64_t left = deadline_ns - now_ns();
  if (left <= 0)
    return;
  if (timer_ != nullptr) {
    LARGE_INTEGER due{};
    due.QuadPart = -((left + 99) / 100);  // relative, in units of 100 ns
    if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0)
      return;
  }
  library_sleep_ns(left);
}

}  // namespace platform::sdl
