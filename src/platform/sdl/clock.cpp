#include "platform/sdl/clock.hpp"

#include <cerrno>
#include <chrono>
#include <thread>

#if defined(__linux__)
#include <sys/prctl.h>
#include <time.h>
#elif defined(_WIN32)
#include <windows.h>
// After windows.h, whose types it uses.
#include <timeapi.h>
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
#endif

namespace platform::sdl {

Clock::Clock(Events* events) : events_(events) {
#if defined(__linux__)
  // The kernel may otherwise stretch each sleep by 50 microseconds or more to batch wake-ups.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#elif defined(_WIN32)
  // Windows rounds sleeps up to its timer period, 15.6 ms unless asked for 1 ms.
  timeBeginPeriod(1);
  // A high-resolution waitable timer (Windows 10 1803 and later) ends a sleep within a fraction
  // of a millisecond of its due time, where the 1 ms period ends it up to a millisecond late;
  // elsewhere the plain sleep.
  timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                  TIMER_ALL_ACCESS);
#endif
}

Clock::~Clock() {
#if defined(_WIN32)
  if (timer_ != nullptr)
    CloseHandle(timer_);
  timeEndPeriod(1);
#endif
}

std::int64_t steady_now_ns() {
#if defined(__linux__)
  // CLOCK_MONOTONIC itself, as the absolute sleeps below count it.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
#else
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
#endif
}

std::int64_t Clock::now_ns() {
  return steady_now_ns();
}

void Clock::sleep_until(std::int64_t deadline_ns) {
  wait_until(deadline_ns, margin_, *this);
}

void Clock::sleep_until_ns(std::int64_t deadline_ns) {
#if defined(__linux__)
  // To the deadline itself: no time lost between reading the clock and falling asleep.
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadline_ns / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(deadline_ns % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
#else
  const std::int64_t left = deadline_ns - now_ns();
  if (left <= 0)
    return;
#if defined(_WIN32)
  if (timer_ != nullptr) {
    LARGE_INTEGER due{};
    due.QuadPart = -((left + 99) / 100);  // relative, in units of 100 ns
    if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0)
      return;
  }
#endif
  std::this_thread::sleep_for(std::chrono::nanoseconds(left));
#endif
}

void Clock::pump() {
  if (events_ != nullptr)
    events_->pump();
}

}  // namespace platform::sdl
